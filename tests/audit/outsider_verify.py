#!/usr/bin/env python3
"""A minimal check written from docs/audit-format.md alone, as an outsider would write it.

It reproduces the known-answer vectors (lists, picks, records and whole chains, with their
verdicts when the commitment and the final record were photographed). It knows nothing of the
program's own check and shares no code with it; chains with preset files are beyond it.

    python3 outsider_verify.py --vectors docs/audit-vectors.json
"""

import hashlib
import hmac
import json
import sys

ORDER = {
    "descriptor": ["version", "activity", "seedhash", "list", "count", "presets", "classes", "repeat", "shown",
                   "drawn"],
    "public": ["value"],
    "stop": ["stop", "class", "classname", "total", "before", "screen", "presets", "taken", "excluded", "winners"],
    "aborted": ["stop", "class", "winners", "reason"],
    "void": ["detail", "line", "text"],
    "end": ["seed"],
    "deleted": ["seed", "reason"],
    "broken": ["at", "what", "expected", "found"],
}
NESTED = {"classes": ["pos", "name", "total", "screen"], "winners": ["line", "text", "preset", "detail"]}


def text_of(v, key=None):
    """The canonical form: no white space, keys in the order of the format's table."""
    if v is True or v is False:
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, str):
        return '"' + "".join("\\" + c if c in '"\\' else ("\\u%04x" % ord(c) if ord(c) < 0x20 else c)
                             for c in v) + '"'
    if isinstance(v, list):
        return "[" + ",".join(text_of(x, key) for x in v) + "]"
    if "kind" in v:
        # A descriptor names the activity's record before its run last; older ones do not.
        keys = ["kind", "run", "prev", "time"] + ORDER[v["kind"]] + (["after"] if v["kind"] == "descriptor"
                                                                       and "after" in v else [])
    else:
        keys = NESTED[key]
    return "{" + ",".join('"%s":%s' % (k, text_of(v[k], k)) for k in keys) + "}"


def sha(data):
    return hashlib.sha256(data).hexdigest()


# ---- lists --------------------------------------------------------------------------------------

def kept_lines(data):
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:].decode("utf-8").encode("gb18030")
    elif data.startswith(b"\xff\xfe"):
        data = data[2:].decode("utf-16-le").encode("gb18030")
    elif data.startswith(b"\xfe\xff"):
        data = data[2:].decode("utf-16-be").encode("gb18030")
    else:
        try:
            if any(b > 0x7F for b in data):
                data = data.decode("utf-8").encode("gb18030")
        except UnicodeDecodeError:
            pass  # GB18030 bytes, taken as they are
    lines = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [l for l in lines if l.strip(b" ")]


def content_digest(lines):
    return sha(b"".join(l + b"\n" for l in lines))


# ---- the pick -----------------------------------------------------------------------------------

class Words:
    def __init__(self, seed, value, digest, stop):
        self.head = b"clwin-draw-2" + bytes([len(value)]) + value.encode("ascii") + bytes.fromhex(digest) + \
            stop.to_bytes(8, "big")
        self.seed, self.block, self.words = seed, 0, []

    def word(self):
        if not self.words:
            mac = hmac.new(self.seed, self.head + self.block.to_bytes(8, "big"), hashlib.sha256).digest()
            self.words = [int.from_bytes(mac[i:i + 8], "big") for i in range(0, 32, 8)]
            self.block += 1
        return self.words.pop(0)

    def below(self, n):
        if n <= 1:
            return 0
        top = (2 ** 64 - 1) - (2 ** 64 - 1) % n
        while True:
            w = self.word()
            if w < top:
                return w % n


def draw(words, screen, total, before, presets, count, drawn, repeat, named):
    screen = min(screen, len(presets) + count)  # slots beyond stay empty: never allocated
    slots, placed = [None] * max(0, screen), [False] * max(0, screen)
    left, taken = list(range(len(presets))), []
    for i in range(min(screen, len(presets))):
        if total - before - len(left) - i >= 6 and words.below(2) == 1:
            continue
        p = left.pop(words.below(len(left)))
        taken.append(p)
        e = presets[p]
        if e == -1 or e in slots or (not repeat and e in drawn):
            continue
        slots[i], placed[i] = e, True
    pool = sorted(x for x in range(count)
                  if (repeat or x not in drawn) and x not in named and x not in slots)
    for i in range(len(slots)):
        if slots[i] is None:
            if not pool:
                break
            slots[i] = pool.pop(words.below(len(pool)))
    return [[s, placed[i]] for i, s in enumerate(slots) if s is not None], taken


# ---- a chain ------------------------------------------------------------------------------------

def check_chain(texts, list_bytes, commitment_photo, head_photo):
    """Exit code as the format defines it: 0, 1 or 3. No preset files."""
    lines = kept_lines(list_bytes)
    recs = [json.loads(t) for t in texts]
    failed = any(text_of(r) != t for r, t in zip(recs, texts))
    hashes = [sha(t.encode("utf-8")) for t in texts]
    failed |= any(r["prev"] != (hashes[i - 1] if i else "0" * 64) for i, r in enumerate(recs))
    failed |= recs[0]["kind"] != "descriptor" or not hashes[0].startswith(commitment_photo)
    seed = next((bytes.fromhex(r["seed"]) for r in recs if r["kind"] in ("end", "deleted")), None)
    failed |= seed is None or sha(seed) != recs[0]["seedhash"]
    reservations = set()
    desc, value, sealed, choice, number = None, "", False, False, 0
    drawn, counted, won, retry = set(), {}, {}, None
    for i, r in enumerate(recs):
        k = r["kind"]
        if k == "descriptor":
            failed |= r["list"] != content_digest(lines) or r["count"] != len(lines) or bool(r["presets"])
            failed |= r["seedhash"] != recs[0]["seedhash"]
            choice = choice or (sealed and i > 0)
            desc = r
        elif k == "public":
            failed |= (sealed and not choice) or (not sealed and number > 0)
            value, sealed, choice = r["value"], True, False
        elif k in ("stop", "aborted"):
            again = retry is not None and r["stop"] == retry[0]
            failed |= not sealed or (r["stop"] != number + 1 and not again)
            if retry is not None and not again:
                reservations.add("aborted, not drawn again")
            number = max(number, r["stop"])
            cls = desc["classes"][r["class"]]
            before = counted.get(r["class"], 0)
            screen = min(max(1, cls["screen"]), cls["total"] - before)
            got, _ = draw(Words(seed, value, desc["list"], r["stop"]), screen, cls["total"], before, [],
                          len(lines), drawn, desc["repeat"], set())
            have = [w["line"] for w in r["winners"]] if k == "stop" else r["winners"]
            failed |= [g[0] for g in got] != have
            if again and have != retry[1]:
                reservations.add("drawn again with other winners")
            if k == "stop":
                failed |= r["screen"] != screen or r["before"] != before or r["total"] != cls["total"]
                if choice:
                    reservations.add("drawn after a choice without a new public value")
                choice = False
                for w in r["winners"]:
                    failed |= w["text"] != lines[w["line"]].decode("gb18030")
                    drawn.add(w["line"])
                    counted[r["class"]] = before + len(r["winners"])
                    won[w["detail"]] = [r["class"], False]
                retry = None
            else:
                retry = (r["stop"], have)
        elif k == "void":
            w = won.get(r["detail"])
            failed |= w is None or w[1]
            if w is not None:
                w[1] = True
                counted[w[0]] -= 1
            reservations.add("voided winners")
            choice = choice or sealed
    if retry is not None:
        reservations.add("aborted, not drawn again")
    if not value:
        reservations.add("no public value")
    last = max((i for i, h in enumerate(hashes) if h.startswith(head_photo)), default=-1) if head_photo else -1
    if head_photo and last < 0:
        failed = True
    elif not commitment_photo or last != len(recs) - 1:
        reservations.add("not checked against the photographs")
    return (1 if failed else 3 if reservations else 0), sorted(reservations)


def check_activity(runs, list_bytes, commitment_photo, head_photo):
    """The last run of an activity, its earlier runs given: exit 0, 1 or 3."""
    code, _ = check_chain(runs[-1], list_bytes, commitment_photo, head_photo)
    link = json.loads(runs[-1][0]).get("after", "")
    others = runs[:-1]
    while link:
        found = [r for r in others if sha(r[-1].encode("utf-8")) == link]
        if not found:
            return 1  # the earlier run is gone or rewritten
        run = found[0]
        recs = [json.loads(t) for t in run]
        kinds = [r["kind"] for r in recs]
        if any(r["prev"] != (sha(run[i - 1].encode("utf-8")) if i else "0" * 64) for i, r in enumerate(recs)):
            return 1
        if "end" not in kinds and "public" in kinds:
            return 1  # thrown away after its public value was typed
        others = [r for r in others if r is not run]
        link = recs[0].get("after", "")
    return code


def check_vectors(path):
    with open(path, encoding="utf-8") as f:
        vectors = json.load(f)
    wrong = []
    for v in vectors["lists"]:
        lines = kept_lines(bytes.fromhex(v["bytes"]))
        if content_digest(lines) != v["digest"] or len(lines) != v["count"]:
            wrong.append("list " + v["name"])
    for v in vectors["picks"]:
        lines = kept_lines(bytes.fromhex(v["list"]))
        words = Words(bytes.fromhex(v["seed"]), v["public"], content_digest(lines), v["stop"])
        got, taken = draw(words, v["screen"], v["total"], v["before"], v["presets"], len(lines), set(v["drawn"]),
                          v["repeat"], set(v["named"]))
        if got != v["winners"] or taken != v["taken"]:
            wrong.append("pick " + v["name"])
    for v in vectors["records"]:
        t = text_of(v["fields"])
        if t != v["text"] or sha(t.encode("utf-8")) != v["hash"]:
            wrong.append("record " + v["name"])
    for v in vectors["chains"]:
        hashes = [sha(t.encode("utf-8")) for t in v["records"]]
        photos = (v["commitment"][:16], v["head"][:16])
        code, reservations = check_chain(v["records"], bytes.fromhex(v["list"]), *photos)
        if hashes != v["hashes"] or hashes[0] != v["commitment"] or code != v["exit"] \
                or reservations != sorted(v["reservations"]):
            wrong.append("chain %s: exit %d, %s" % (v["name"], code, reservations))
        # Without the photographs a chain is never better than 3.
        if check_chain(v["records"], bytes.fromhex(v["list"]), "", "")[0] != 3:
            wrong.append("chain %s without photographs" % v["name"])
    for v in vectors.get("activities", []):
        code = check_activity(v["runs"], bytes.fromhex(v["list"]), v["commitment"][:16], v["head"][:16])
        if code != v["exit"]:
            wrong.append("activity %s: exit %d" % (v["name"], code))
    print("\n".join(wrong) if wrong else "all vectors reproduced")
    return 1 if wrong else 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "--vectors":
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(check_vectors(sys.argv[2]))
