#!/usr/bin/env python3
"""A minimal check written from docs/audit-format.md alone, as an outsider would write it.

It reproduces the known-answer vectors (lists, picks, records, class eligibility rules and whole
chains, with their verdicts when the commitment and the final record were photographed). It knows
nothing of the program's own check and shares no code with it; chains with preset files are
beyond it.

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
# What a class with an eligibility rule has after "screen".
RULED = ["rule", "column", "values", "sublist", "file", "eligible", "count", "shown"]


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
        keys = NESTED[key] + (RULED if key == "classes" and "rule" in v else [])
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


# ---- eligibility --------------------------------------------------------------------------------

def characters(line):
    """A list line cut into characters as the format's words rule cuts it."""
    out, i = [], 0
    while i < len(line):
        if line[i] < 0x81 or i == len(line) - 1:
            size = 1
        elif 0x30 <= line[i + 1] <= 0x39 and len(line) - i - 1 >= 3:
            size = 4
        else:
            size = 2
        out.append(line[i:i + size])
        i += size
    return out


def kth_word(line, k):
    words, current = [], b""
    for ch in characters(line) + [b" "]:
        if ch in (b" ", b"\t", b"\xa1\xa1"):
            if current:
                words.append(current)
            current = b""
        else:
            current += ch
    return words[k - 1] if k <= len(words) else b""


def folded(line):
    """The lookup rule's form of a line: GB18030 characters, A-Z lowered in one-byte ones."""
    out, i, n = b"", 0, len(line)
    while i < n:
        b = line[i]
        size = 1
        if 0x81 <= b <= 0xFE and i + 1 < n:
            if i + 3 < n and 0x30 <= line[i + 1] <= 0x39 and 0x81 <= line[i + 2] <= 0xFE \
                    and 0x30 <= line[i + 3] <= 0x39:
                size = 4
            elif 0x40 <= line[i + 1] <= 0xFE and line[i + 1] != 0x7F:
                size = 2
        ch = line[i:i + size]
        out += ch.lower() if size == 1 and 0x41 <= b <= 0x5A else ch
        i += size
    return out


def column_cells(data):
    """A kept columns file: (column names, rows), each row the list line and then its cells."""
    pieces = data.split(b"\n")
    lines = [p[:-1] if p.endswith(b"\r") else p for p in pieces[:-1]] + [pieces[-1]]
    if lines[-1] == b"":
        lines.pop()
    text = [l.decode("utf-8", "replace") for l in lines]
    if not text or not text[0].startswith("\t"):
        return None
    return text[0].split("\t")[1:], [t.split("\t") for t in text[1:]]


def eligibility(kind, column, values, file_bytes, list_lines):
    """The entrant indices a class rule admits over the kept list lines, ascending.

    file_bytes: the rule's file (kept columns for a sheet column, the sub-list), None for a word
    column of a plain list."""
    n = len(list_lines)
    if kind in ("sublist", "checkin"):  # the present set is read as a sub-list
        if file_bytes is None:
            return []
        taken = set()
        for s in kept_lines(file_bytes):
            for i in range(n):
                if i not in taken and folded(list_lines[i]) == folded(s):
                    taken.add(i)
                    break
        return sorted(taken)
    value_of = {}  # entrant -> value; entrants without one are absent
    if file_bytes is None:
        k = column[1:-1]
        if not (column.startswith("第") and column.endswith("列") and k.isascii() and k.isdigit()
                and not k.startswith("0")):
            return []
        for i in range(n):
            value_of[i] = kth_word(list_lines[i], int(k))
        wanted = [v.encode("gb18030") for v in values]
    else:
        table = column_cells(file_bytes)
        if table is None or column not in table[0]:
            return []
        names, rows = table
        cell = names.index(column) + 1
        firsts = [r[0].encode("gb18030") for r in rows]
        if len(rows) == n and firsts == list_lines:
            owners = list(range(n))
        else:
            owners, used = [], set()
            for f in firsts:
                who = next((i for i in range(n) if i not in used and list_lines[i] == f), -1)
                used.add(who)
                owners.append(who)
        for who, r in zip(owners, rows):
            if who >= 0:
                value_of[who] = r[cell] if cell < len(r) else ""
        wanted = list(values)
    hit = {i for i, v in value_of.items() if v in wanted}
    if kind == "in":
        return sorted(hit)
    if kind == "notin":
        return [i for i in range(n) if i not in hit]
    return []


def eligible_of(indices):
    return sha(b"".join(i.to_bytes(8, "big") for i in indices))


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


def draw(words, screen, total, before, presets, count, drawn, repeat, named, admitted=None):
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
                  if (repeat or x not in drawn) and x not in named and x not in slots
                  and (admitted is None or x in admitted))
    for i in range(len(slots)):
        if slots[i] is None:
            if not pool:
                break
            slots[i] = pool.pop(words.below(len(pool)))
    return [[s, placed[i]] for i, s in enumerate(slots) if s is not None], taken


# ---- a chain ------------------------------------------------------------------------------------

def check_chain(texts, list_bytes, commitment_photo, head_photo, rule_files=()):
    """Exit code as the format defines it: 0, 1 or 3. No preset files; rule_files: the bytes of the
    files class rules read."""
    by_hash = {sha(f): f for f in rule_files}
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
    ruled = {}  # class position -> the entrants its rule admits, under the descriptor in force
    for i, r in enumerate(recs):
        k = r["kind"]
        if k == "descriptor":
            failed |= r["list"] != content_digest(lines) or r["count"] != len(lines) or bool(r["presets"])
            failed |= r["seedhash"] != recs[0]["seedhash"]
            choice = choice or (sealed and i > 0)
            desc = r
            ruled = {}
            for c in r["classes"]:
                if "rule" not in c:
                    continue
                if c["file"] and c["file"] not in by_hash:
                    failed = True  # the file the rule read is not at hand: nothing to recompute
                    ruled[c["pos"]] = set()
                    continue
                got = eligibility(c["rule"], c["column"], c["values"], by_hash.get(c["file"]), lines)
                failed |= c["count"] != len(got) or c["eligible"] != eligible_of(got)
                ruled[c["pos"]] = set(got)
                if not c["shown"]:
                    reservations.add("rule hidden")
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
                          len(lines), drawn, desc["repeat"], set(), ruled.get(r["class"]))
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
                    failed |= r["class"] in ruled and w["line"] not in ruled[r["class"]]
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


# The one place that reads the eligibility vectors: "eligibility" is a list of objects with name,
# list (hex bytes), rule, column, values, sublist, fileBytes (hex bytes of the rule's file, "" for
# none), file (its SHA-256), eligible and count. Without the key there is nothing to check.
def check_eligibility_vectors(vectors):
    wrong = []
    for v in vectors.get("eligibility", []):
        data = bytes.fromhex(v["fileBytes"]) if v["fileBytes"] else None
        if (hashlib.sha256(data).hexdigest() if data is not None else "") != v["file"]:
            wrong.append("eligibility %s: the file's digest" % v["name"])
        got = eligibility(v["rule"], v["column"], v["values"], data, kept_lines(bytes.fromhex(v["list"])))
        if len(got) != v["count"] or eligible_of(got) != v["eligible"]:
            wrong.append("eligibility %s: %d admitted" % (v["name"], len(got)))
    return wrong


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
    wrong += check_eligibility_vectors(vectors)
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
