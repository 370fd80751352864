#!/usr/bin/env python3
"""Reference check of an anchored draw, written from docs/audit-format.md.

Python 3 standard library only. Same command line and exit codes as the program's clwin-verify:

    clwin-verify.py [--commitment HEX] [--head HEX] <program folder>
    clwin-verify.py [--commitment HEX] [--head HEX] --run ID <program folder>
    clwin-verify.py [--commitment HEX] [--head HEX] --audit FILE --list LIST [--list L2] [--presets FILE] [--presets F2]
                    [--rules FILE] [--rules F2]
    clwin-verify.py --vectors FILE      check the known-answer vectors

Exit: 0 passed; 1 a check failed; 2 unreadable input or wrong usage; 3 consistent with reservations.
"""

import hashlib
import hmac
import json
import os
import re
import sqlite3
import sys

GENESIS = "0" * 64
KEYS = {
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
# A descriptor of this version on names the activity's record before the run; older ones do not.
OPTIONAL_LAST = {"descriptor": "after"}
HEAD_KEYS = ["kind", "run", "prev", "time"]
# A descriptor's class entry; one with an eligibility rule has all of RULE_KEYS after these.
CLASS_KEYS = ["pos", "name", "total", "screen"]
RULE_KEYS = ["rule", "column", "values", "sublist", "file", "eligible", "count", "shown"]


class Unreadable(Exception):
    pass


# ---- canonical records ------------------------------------------------------------------------

def jstr(s):
    out = ['"']
    for ch in s:
        o = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif o < 0x20:
            out.append("\\u%04x" % o)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def canon(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, str):
        return jstr(v)
    if isinstance(v, list):
        return "[" + ",".join(canon(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ",".join(jstr(k) + ":" + canon(x) for k, x in v.items()) + "}"
    raise Unreadable("value of an unknown type")


def no_dupes(pairs):
    d = {}
    for k, v in pairs:
        if k in d:
            raise Unreadable("duplicate key " + k)
        d[k] = v
    return d


def loads(text):
    def bad_number(s):
        raise Unreadable("number that is no integer: " + s)
    try:
        return json.loads(text, object_pairs_hook=no_dupes, parse_float=bad_number, parse_constant=bad_number)
    except (ValueError, RecursionError) as e:
        raise Unreadable(str(e))


def is_int(v):
    return type(v) is int


def need(cond, what):
    if not cond:
        raise Unreadable("field " + what)


def parse_record(text):
    """A record's dict; Unreadable unless the text is its canonical form."""
    r = loads(text)
    need(isinstance(r, dict), "record")
    kind = r.get("kind")
    need(kind in KEYS, "kind")
    keys = HEAD_KEYS + KEYS[kind]
    if kind in OPTIONAL_LAST and OPTIONAL_LAST[kind] in r:
        keys = keys + [OPTIONAL_LAST[kind]]
        need(isinstance(r[OPTIONAL_LAST[kind]], str), OPTIONAL_LAST[kind])
    need(list(r.keys()) == keys, "keys of " + kind)
    need(is_int(r["run"]) and isinstance(r["prev"], str) and isinstance(r["time"], str), "head")
    ints = {"activity", "count", "stop", "class", "total", "before", "screen", "excluded", "detail", "line", "at"}
    texts = {"version", "seedhash", "list", "presets" if kind == "descriptor" else "", "value", "classname",
             "reason", "text", "seed", "what", "expected", "found"}
    for k in KEYS[kind]:
        v = r[k]
        if k in ints:
            need(is_int(v), k)
        elif k in texts:
            need(isinstance(v, str), k)
        elif k in ("repeat", "shown"):
            need(isinstance(v, bool), k)
        elif k == "classes":
            need(isinstance(v, list), k)
            for c in v:
                need(isinstance(c, dict) and list(c.keys()) in (CLASS_KEYS, CLASS_KEYS + RULE_KEYS), k)
                need(is_int(c["pos"]) and isinstance(c["name"], str) and is_int(c["total"]) and is_int(c["screen"]), k)
                need("rule" not in c or rule_fields_ok(c), k)
        elif k == "winners" and kind == "stop":
            need(isinstance(v, list), k)
            for w in v:
                need(isinstance(w, dict) and list(w.keys()) == ["line", "text", "preset", "detail"], k)
                need(is_int(w["line"]) and isinstance(w["text"], str) and isinstance(w["preset"], bool)
                     and is_int(w["detail"]), k)
        else:  # arrays of integers
            need(isinstance(v, list) and all(is_int(x) for x in v), k)
    if canon(r) != text:
        raise Unreadable("not the canonical form")
    return r


def rhash(text):
    try:
        return hashlib.sha256(text.encode("utf-8")).hexdigest()
    except UnicodeEncodeError:
        raise Unreadable("text that is no Unicode")


# ---- lists -----------------------------------------------------------------------------------

def parse_all(texts):
    """Each record parsed, or None where it is no record."""
    out = []
    for t in texts:
        try:
            out.append(parse_record(t))
        except Unreadable:
            out.append(None)
    return out


def damage_in(records, parsed):
    """Where the stored records do not hold: (at, what, expected, found)."""
    out = []
    prev = GENESIS
    for i, (text, stored) in enumerate(records):
        h = rhash(text)
        if stored is not None and stored[1] and stored[1] != h:
            out.append((i, "hash", stored[1], h))
        if parsed[i] is None:
            out.append((i, "unreadable", "", h))
        elif parsed[i]["prev"] != prev:
            out.append((i, "link", prev, parsed[i]["prev"]))
        prev = h
    return out


def declared(d, parsed):
    """A broken record after the damaged one says exactly this."""
    return any(r is not None and r["kind"] == "broken" and (r["at"], r["what"], r["expected"], r["found"]) == d
               for r in parsed[d[0] + 1:])


def ending(recs):
    ended = any(r is not None and r["kind"] == "end" for r in recs)
    typed = any(r is not None and r["kind"] == "public" for r in recs)
    deleted = next((r["reason"] for r in recs if r is not None and r["kind"] == "deleted"), "")
    if ended:
        how = "已抽完" + ("，后来在查看抽奖结果中删除" if deleted else "")
    else:
        how = {"clear": "在主窗口清除", "viewer": "未抽完就在查看抽奖结果中删除",
               "empty": "未抽出任何人就关闭"}.get(deleted, "没有结束或删除记录")
        how += "（在输入公开随机数之后）" if typed else "（未输入公开随机数）"
    return ended, typed, how


def check_history(ev, first, anchors, out, run_problems, found_coms, found_heads):
    """The activity's earlier runs the first descriptor leads back to, newest first."""
    if "after" not in first:
        out.append("  本活动之前的抽奖：由旧版本开始，未核对")
        return
    link = first["after"]
    if not link:
        out.append("  本活动之前的抽奖：没有（这是本活动的第一次抽奖）")
        return
    out.append("  本活动之前的抽奖（由近及远）：")
    visited = set()
    while link:
        where = None
        for c, chain in enumerate(ev.earlier):
            if c in visited:
                continue
            for i, (text, _) in enumerate(chain):
                if rhash(text) == link:
                    where = (c, i)
                    break
            if where:
                break
        if where is None:
            run_problems.append("本活动之前的记录 %s… 找不到：之前的抽奖被删除，或它的记录被改动过" % link[:16])
            return
        c, at = where
        visited.add(c)
        chain = ev.earlier[c]
        try:
            legacy = loads(chain[0][0]).get("kind") == "start"
        except (Unreadable, AttributeError):
            legacy = False
        if legacy:
            # A run drawn before anchoring: its links only, as its own check does.
            parsed = []
            for t, _ in chain:
                try:
                    r = loads(t)
                    parsed.append(r if isinstance(r, dict) and isinstance(r.get("prev"), str) else None)
                except Unreadable:
                    parsed.append(None)
        else:
            parsed = parse_all([t for t, _ in chain])
        problems = ["第%d条记录不成链（%s）" % (d[0] + 1, d[1]) for d in damage_in(chain, parsed)
                    if not declared(d, parsed)]
        last = at == len(chain) - 1
        end_then_deleted = (parsed[at] is not None and parsed[at]["kind"] == "end" and at + 2 == len(chain)
                            and parsed[at + 1] is not None and parsed[at + 1]["kind"] == "deleted")
        if not last and not end_then_deleted:
            problems.append("之后的抽奖开始以后又被添加了记录")
        ended, typed, how = ending(parsed)
        if not ended and typed:
            problems.append("在输入公开随机数之后被放弃")
        com = rhash(chain[0][0])
        found_coms.add(com)
        for text, _ in chain:
            h = rhash(text)
            for a in anchors[1]:
                if h.startswith(a.lower()):
                    found_heads.add(a)
        head = parsed[0] or {}
        label = "抽奖 #%s（承诺 %s）" % (head.get("run"), com[:16])
        out.append("    %s：%s%s" % (label, how, ("，不符 — " + "；".join(problems)) if problems else ""))
        run_problems += [label + "：" + p for p in problems]
        if head.get("kind") != "descriptor" or "after" not in head:
            out.append("    更早的抽奖由旧版本抽出，未核对")
            return
        link = head["after"]


def content_lines(data):
    """The kept lines of a list or preset file, as GB18030 bytes."""
    if data.startswith(b"\xef\xbb\xbf"):
        text = data[3:].decode("utf-8", "replace")
    elif data.startswith(b"\xff\xfe"):
        text = data[2:].decode("utf-16-le", "replace")
    elif data.startswith(b"\xfe\xff"):
        text = data[2:].decode("utf-16-be", "replace")
    else:
        text = None
        if any(b > 0x7F for b in data):
            try:
                text = data.decode("utf-8")
            except UnicodeDecodeError:
                text = None
    if text is not None:
        data = text.encode("gb18030", "replace")
    lines = re.split(rb"\r\n|\r|\n", data)
    return [l for l in lines if l.strip(b" ") != b""]


def digest(lines):
    h = hashlib.sha256()
    for l in lines:
        h.update(l + b"\n")
    return h.hexdigest()


def fold(line):
    out, i, n = bytearray(), 0, len(line)
    while i < n:
        b0 = line[i]
        size = 1
        if 0x81 <= b0 <= 0xFE and n - i >= 2:
            b1 = line[i + 1]
            if 0x30 <= b1 <= 0x39:
                if n - i >= 4 and line[i + 2] >= 0x81 and 0x30 <= line[i + 3] <= 0x39:
                    size = 4
            elif b1 >= 0x40 and b1 not in (0x7F, 0xFF):
                size = 2
        if size == 1 and 0x41 <= b0 <= 0x5A:
            out.append(b0 + 32)
        else:
            out += line[i:i + size]
        i += size
    return bytes(out)


def gb(text):
    return text.encode("gb18030", "replace")


def show(line):
    return line.decode("gb18030", "replace")


def is_header(line):
    return len(line) >= 1 and line[:1] == b"[" and line[-1:] == b"]"


class Given:
    def __init__(self, name, data):
        self.name = name
        self.lines = content_lines(data)
        self.digest = digest(self.lines)
        self.differ = b"".join(l + b"\n" for l in self.lines) != data


# ---- the pick --------------------------------------------------------------------------------

class Stream:
    def __init__(self, seed, public, list_digest, stop):
        self.key = seed
        pv = public.encode("ascii")
        self.prefix = b"clwin-draw-2" + bytes([len(pv)]) + pv + list_digest + stop.to_bytes(8, "big")
        self.counter = 0
        self.words = []

    def next64(self):
        if not self.words:
            block = hmac.new(self.key, self.prefix + self.counter.to_bytes(8, "big"), hashlib.sha256).digest()
            self.counter += 1
            self.words = [int.from_bytes(block[k:k + 8], "big") for k in (0, 8, 16, 24)]
        return self.words.pop(0)

    def below(self, n):
        if n <= 1:
            return 0
        m = 2 ** 64 - 1
        limit = m - m % n
        while True:
            v = self.next64()
            if v < limit:
                return v % n


def pick(stream, screen, total, before, presets, count, drawn, repeat, named, admitted=None):
    """admitted: the entrants the class's rule admits, None for a class drawn from the whole list."""
    # Slots beyond what the presets and the list could fill stay empty whatever the stream says:
    # never allocated, so a record claiming a screen of 10^9 answers at once.
    slots = [None] * max(0, min(screen, len(presets) + count))
    is_preset = [False] * len(slots)
    remaining = list(range(len(presets)))
    taken = []
    for i in range(min(len(slots), len(presets))):
        free = total - before - len(remaining) - i
        if free >= 6 and stream.below(2) == 1:
            continue
        e = stream.below(len(remaining))
        p = remaining.pop(e)
        taken.append(p)
        line = presets[p]
        if line < 0 or line in slots or (not repeat and line in drawn):
            continue
        slots[i] = line
        is_preset[i] = True
    placed = {s for s in slots if s is not None}
    pool = [x for x in range(count) if (repeat or x not in drawn) and x not in named and x not in placed
            and (admitted is None or x in admitted)]
    for i in range(len(slots)):
        if slots[i] is not None:
            continue
        if not pool:
            break
        slots[i] = pool.pop(stream.below(len(pool)))
    return [(slots[i], is_preset[i]) for i in range(len(slots)) if slots[i] is not None], taken


# ---- class eligibility rules ("抽奖范围") -------------------------------------------------------
# A class with a rule draws only from the entrants its rule admits. The descriptor names the rule,
# the SHA-256 of the file it read (kept in w_auditfile, or given with --rules), the digest and
# number of the admitted entrants; the check evaluates the rule again on the list and that file.

RULE_KINDS = ("in", "notin", "sublist", "checkin")
MAX_WORD_COLUMN = 2 ** 31 - 1  # the program reads k as a 32-bit integer; a larger k names nothing


def rule_fields_ok(c):
    return (isinstance(c["rule"], str) and c["rule"] != "" and isinstance(c["column"], str)
            and isinstance(c["values"], list) and all(isinstance(x, str) for x in c["values"])
            and isinstance(c["sublist"], str) and isinstance(c["file"], str) and isinstance(c["eligible"], str)
            and is_int(c["count"]) and isinstance(c["shown"], bool))


def rule_words(c):
    """The rule as the hall saw it."""
    if c["rule"] == "in":
        return c["column"] + " 是 " + "、".join(c["values"])
    if c["rule"] == "notin":
        return c["column"] + " 不是 " + "、".join(c["values"])
    if c["rule"] == "sublist":
        return "名单文件 " + c["sublist"]
    if c["rule"] == "checkin":
        return "仅已签到"
    return "（无法识别的抽奖范围“%s”）" % c["rule"]


def line_word(line, k):
    """Word k (from 1) of a plain list's line, b"" when it has fewer."""
    words, start, i, n = [], -1, 0, len(line)
    while i < n:
        b = line[i]
        step, blank = 1, b in (0x20, 0x09)
        if b >= 0x81 and i + 1 < n:
            step = 4 if 0x30 <= line[i + 1] <= 0x39 and i + 3 < n else 2
            blank = line[i:i + 2] == b"\xa1\xa1"
        if blank:
            if start >= 0:
                words.append(line[start:i])
                if len(words) == k:
                    return words[-1]
            start = -1
        elif start < 0:
            start = i
        i += step
    if start >= 0:
        words.append(line[start:])
    return words[k - 1] if len(words) >= k else b""


def word_column(name):
    """The k of "第k列", 0 when the name is no word column."""
    m = re.fullmatch(r"第([1-9][0-9]*)列", name)
    return int(m.group(1)) if m and int(m.group(1)) <= MAX_WORD_COLUMN else 0


def kept_columns(data):
    """(names, rows) of a kept columns file, None when it is no such file."""
    parts = data.split(b"\n")
    if parts[-1] == b"":
        parts.pop()  # after the last LF, or the whole of an empty file: no line
    lines = []
    for p in parts:
        t = p.decode("utf-8", "replace")
        lines.append(t[:-1] if t.endswith("\r") else t)
    if not lines or not lines[0].startswith("\t"):
        return None
    return lines[0][1:].split("\t"), [l.split("\t") for l in lines[1:]]


def row_entrants(rows, lines):
    """Each kept row's entrant index, -1 for none."""
    keys = [gb(row[0]) for row in rows]
    if len(rows) == len(lines) and all(k == l for k, l in zip(keys, lines)):
        return list(range(len(rows)))
    free = {}
    for i in range(len(lines) - 1, -1, -1):
        free.setdefault(lines[i], []).append(i)
    return [free[k].pop() if free.get(k) else -1 for k in keys]


def first_takers(wanted, lines):
    """Each wanted line takes the first entrant equal to it (lookup rule) that no earlier one took."""
    free = {}
    for i in range(len(lines) - 1, -1, -1):
        free.setdefault(fold(lines[i]), []).append(i)
    out = set()
    for w in wanted:
        f = free.get(fold(w))
        if f:
            out.add(f.pop())
    return out


def admitted_by(c, lines, files):
    """(admitted entrant indices, None) or (None, why the rule cannot be evaluated)."""
    if c["rule"] not in RULE_KINDS:
        return None, "抽奖范围的种类“%s”无法识别" % c["rule"]
    data = None
    if c["file"]:
        data = files.get(c["file"])
        if data is None:
            return None, "抽奖范围所用的文件（SHA-256 %s…）不在手边" % c["file"][:16]
    if c["rule"] in ("sublist", "checkin"):  # the present set is read as a sub-list
        return (first_takers(content_lines(data), lines) if data is not None else set()), None
    if data is not None:
        parsed = kept_columns(data)
        if parsed is None or c["column"] not in parsed[0]:
            return set(), None  # an unreadable file or a column not in it admits no one
        col = parsed[0].index(c["column"]) + 1
        values = set(c["values"])
        matching = {e for row, e in zip(parsed[1], row_entrants(parsed[1], lines))
                    if e >= 0 and (row[col] if col < len(row) else "") in values}
    else:
        k = word_column(c["column"])
        if k == 0:
            return set(), None
        values = {gb(v) for v in c["values"]}
        matching = {i for i, l in enumerate(lines) if line_word(l, k) in values}
    return (matching if c["rule"] == "in" else set(range(len(lines))) - matching), None


def eligible_digest(admitted):
    return hashlib.sha256(b"".join(i.to_bytes(8, "big") for i in sorted(admitted))).hexdigest()


class RuleCheck:
    """The class rules of one run: each descriptor's rules recomputed, stops held to them."""

    def __init__(self, files, altered):
        self.files = files  # SHA-256 -> bytes of the rule files at hand
        self.altered = altered  # digests kept with bytes that no longer hash to them
        self.admitted = {}  # class position -> admitted set (None: not recomputable) under the descriptor
        self.said = []  # each rule in words, once per run
        self.hidden = []
        self.outside_presets = []
        self.present = {}  # class name -> the present set's file under the descriptor before
        self.present_changed = []

    def descriptor(self, r, lines, bad, sealed=False):
        """lines: the descriptor's list, None when it is not at hand; sealed: a public value came
        before it."""
        self.admitted = {}
        for c in r["classes"]:
            if "rule" not in c:
                continue
            if c["rule"] == "checkin":
                # Someone checked in or undone on the laptop after the hall's value was sealed.
                before = self.present.get(c["name"])
                if sealed and before is not None and before != c["file"] and c["name"] not in self.present_changed:
                    self.present_changed.append(c["name"])
                self.present[c["name"]] = c["file"]
            adm, why = (None, None) if lines is None else admitted_by(c, lines, self.files)
            self.admitted[c["pos"]] = adm
            if why:
                if c["file"] in self.altered:
                    why = "抽奖范围所用的文件（SHA-256 %s…）保存在数据库中的内容被改动过" % c["file"][:16]
                bad("奖项“%s”：%s" % (c["name"], why))
            elif adm is not None and (c["count"] != len(adm) or c["eligible"] != eligible_digest(adm)):
                bad("奖项“%s”的抽奖范围可抽人员与重算不符（记录 %d 人，重算 %d 人）" % (c["name"], c["count"], len(adm)))
            words = "  奖项“%s”的抽奖范围：%s（可抽 %d / %d 人）" % (
                c["name"], rule_words(c), len(adm) if adm is not None else c["count"], r["count"])
            if words not in self.said:
                self.said.append(words)
            if not c["shown"] and c["name"] not in self.hidden:
                self.hidden.append(c["name"])

    def pool(self, pos):
        """(whether the class has a rule, the set it admits or None when it cannot be recomputed)."""
        return pos in self.admitted, self.admitted.get(pos)

    def winners(self, r, bad):
        """A chance winner outside the rule fails the stop; a preset one is the organiser's choice."""
        has, adm = self.pool(r["class"])
        if not has or adm is None:
            return
        outside = 0
        for n, w in enumerate(r["winners"]):
            if w["line"] in adm:
                continue
            if w["preset"]:
                outside += 1
            else:
                bad("第%d位中奖者不在本奖项的抽奖范围内" % (n + 1))
        if outside:
            self.outside_presets.append("第%d次 %d 人" % (r["stop"], outside))

    def reservations(self):
        out = []
        if self.outside_presets:
            out.append("不在本奖项抽奖范围内的内定中奖者（%s）" % "，".join(self.outside_presets))
        if self.hidden:
            out.append("抽奖时现场没有显示抽奖范围：%s" % "、".join("奖项“%s”" % n for n in self.hidden))
        if self.present_changed:
            out.append("封存公开随机数之后签到名单有变化：%s" % "、".join("奖项“%s”" % n for n in self.present_changed))
        return out


def rule_files_of(paths):
    """The files given with --rules, by the SHA-256 of their bytes."""
    return {hashlib.sha256(d).hexdigest(): d for d in (read_file(p) for p in paths)}


# ---- replaying and checking a chain ----------------------------------------------------------

class Run:
    """Evidence of one run: records (text, stored hash or None), and what the database adds."""

    def __init__(self):
        self.run_id = None
        self.activity = 0
        self.records = []
        self.row = False
        self.ended = False
        self.commitment = ""
        self.seed = ""
        self.rows = None  # [(id its records name, classid, classname, person, line text, voided)]
        self.list_digest_stored = ""
        self.problems = []  # found beside the chain (a copy of it under another run)
        self.earlier = []  # the activity's earlier runs the chain leads back to: [(text, stored)] each
        self.rule_files = {}  # the files class rules read, by SHA-256 of their bytes
        self.altered_files = set()  # digests kept in the database with other bytes


def check_run(ev, lists, presets, anchors):
    """Returns (status, lines, reservations, commitment); status 0 passed, 1 failed, 2 unreadable, 3 reserved."""
    out = ["抽奖 #%s（活动 %s）" % (ev.run_id, ev.activity)]
    if not ev.records:
        if ev.row and not ev.commitment and not ev.list_digest_stored:
            out.append("  这次抽奖没有审计记录，未核对")
            return None, out, [], ""
        out.append("  不符：没有任何审计记录")
        return 1, out, [], ""
    try:
        probe = json.loads(ev.records[0][0])
    except ValueError:
        probe = None
    if isinstance(probe, dict) and probe.get("kind") == "start":
        return check_legacy(ev, out)
    recs = parse_all([t for t, _ in ev.records])
    damage = damage_in(ev.records, recs)
    excused = [d for d in damage if declared(d, recs)]
    for i, r in enumerate(recs):
        # A record the run went on after, saying it could not be read, is checked as a break.
        if r is None and not (i > 0 and any(d[0] == i and d[1] == "unreadable" for d in excused)):
            try:
                parse_record(ev.records[i][0])
            except Unreadable as e:
                out.append("  第%d条审计记录无法读取：%s" % (i + 1, e))
            return 2, out, [], ""
    problems = {}
    run_problems = list(ev.problems)
    reservations = []
    rules = RuleCheck(ev.rule_files, ev.altered_files)

    def bad(i, msg):
        problems.setdefault(i, []).append(msg)

    commitment = rhash(ev.records[0][0])
    out.append("  承诺 %s" % commitment)
    if ev.row and ev.commitment != commitment:
        run_problems.append("数据库中的承诺与第一条描述记录的哈希不符")
    a_coms, a_heads = anchors
    photographed = any(commitment.startswith(c.lower()) for c in a_coms)
    ev.heads_found = set()
    ev.earlier_coms = set()
    check_history(ev, recs[0], anchors, out, run_problems, ev.earlier_coms, ev.heads_found)
    breaks = []

    def excused_at(i, what):
        return any(d[0] == i and d[1] == what for d in excused)
    seed_hex, revealed = None, False
    for r in recs:
        if r is not None and r["kind"] in ("end", "deleted"):
            seed_hex, revealed = r["seed"], True
            break
    if not revealed:
        seed_hex = ev.seed
    seed = None
    if seed_hex:
        try:
            seed = bytes.fromhex(seed_hex)
            if len(seed) != 32:
                raise ValueError
        except ValueError:
            seed = None
            run_problems.append("种子格式不对")
    seedhash = recs[0]["seedhash"] if recs[0]["kind"] == "descriptor" else ""
    if seed is not None and hashlib.sha256(seed).hexdigest() != seedhash:
        run_problems.append("种子与描述记录中的种子哈希不符")
        seed = None

    # replay state
    desc = None
    lst = None
    known = False
    drawn = set()
    texts = []
    counted = {}
    by_detail = {}
    plines = []  # dicts: text, key, header, entrant, used
    named = set()
    public = ""
    sealed = ended = deleted = hidden = False
    reason = ""
    expected_stop = 1
    voids = aborted = preset_total = retried_other = 0
    # A choice after a public value (a void, a later descriptor) is followed by a new value before
    # the next stop; a stop drawn without one is named.
    choice = False
    after_choice = []
    # An aborted stop is drawn again under its own number: the same winners unless something
    # changed in between.
    retry_of, retry_lines = 0, []
    preset_stops = []
    head_at = -1  # the latest record a photographed head names
    prev = GENESIS
    stops = 0

    def class_presets(name):
        key = fold(b"[" + gb(name) + b"]")
        p = 0
        while p < len(plines) and not (plines[p]["header"] and plines[p]["key"] == key):
            p += 1
        ents, poss = [], []
        p += 1
        while p < len(plines) and not plines[p]["header"]:
            if not plines[p]["used"]:
                ents.append(plines[p]["entrant"])
                poss.append(p)
            p += 1
        return ents, poss

    def drawn_for(new_list):
        if desc is not None and desc["list"] == new_list.digest:
            return sorted(drawn)
        want = {}
        for t in texts:
            k = fold(gb(t))
            want[k] = want.get(k, 0) + 1
        res = []
        for i, l in enumerate(new_list.lines):
            k = fold(l)
            if want.get(k, 0) > 0:
                want[k] -= 1
                res.append(i)
        return res

    for i, r in enumerate(recs):
        text, stored = ev.records[i]
        h = rhash(text)
        for ah in a_heads:
            if h.startswith(ah.lower()):
                head_at = i
                ev.heads_found.add(ah)
        # Numbers follow on; across a break the chain itself says what is missing.
        link_excused = excused_at(i, "link") or excused_at(i, "unreadable")
        if stored is not None:
            want = 0 if i == 0 else ev.records[i - 1][1][0] + 1
            if stored[0] != want and not (link_excused and stored[0] > want - 1):
                bad(i, "记录序号为 %s，应为 %d" % (stored[0], i))
        if stored is not None and stored[1] and stored[1] != h and not excused_at(i, "hash"):
            bad(i, "记录内容与保存的哈希不符")
        if r is None:
            prev = h
            continue
        if r["prev"] != prev and not excused_at(i, "link"):
            bad(i, "与前一条记录的链接不符")
        prev = h
        # One number throughout: the first record's, the run's row id where it began. A run moved
        # to another database keeps it; its row is bound to the chain by the commitment.
        if r["run"] != recs[0]["run"]:
            bad(i, "这条记录属于另一次抽奖")
        if i == 0 and r["kind"] != "descriptor":
            bad(i, "链的第一条不是描述记录")
        if (ended or deleted) and r["kind"] != "deleted":
            bad(i, "抽奖结束或删除之后又有记录")
        k = r["kind"]
        if k == "descriptor":
            if r["seedhash"] != seedhash:
                bad(i, "种子哈希不同")
            if r.get("after") != recs[0].get("after"):
                bad(i, "指向本活动之前记录的链接与第一条描述记录不同")
            if not r["shown"]:
                hidden = True
            new_list = next((g for g in lists if g.digest == r["list"]), None)
            if new_list is None:
                bad(i, "没有给出这份名单")
            elif r["count"] != len(new_list.lines):
                bad(i, "记录的名单行数与名单不符")
            preset = None
            if r["presets"]:
                preset = next((g for g in presets if g.digest == r["presets"]), None)
                if preset is None:
                    bad(i, "没有给出抽取时的内定名单文件")
            for n, c in enumerate(r["classes"]):
                if c["pos"] != n or c["total"] < 0:
                    bad(i, "奖项表不对")
            if i == 0:
                if r["drawn"]:
                    reservations.append("抽奖开始于审计之前")
            elif new_list is not None and drawn_for(new_list) != r["drawn"]:
                bad(i, "已抽出集合与重算不符")
            for d in r["drawn"]:
                if d < 0 or d >= r["count"]:
                    bad(i, "已抽出集合中的行号超出名单")
            if sealed and i > 0:
                choice = True
            usable = new_list is not None and (not r["presets"] or preset is not None)
            same_list = desc is not None and desc["list"] == r["list"]
            same_presets = same_list and desc["presets"] == r["presets"]
            count = len(new_list.lines) if usable else r["count"]
            if not same_list:
                # Record 0's drawn set is as given (winners from before the run was audited).
                drawn = set(drawn_for(new_list) if usable and i > 0 else r["drawn"])
                drawn = {x for x in drawn if 0 <= x < count}
            if not usable:
                if not same_presets:
                    known = False
            elif not (same_presets and known):
                known = True
                plist = preset.lines if preset is not None else []
                keys = {fold(l) for l in plist}
                first = {}
                named = set()
                for n, l in enumerate(new_list.lines):
                    fk = fold(l)
                    if fk in keys:
                        first.setdefault(fk, n)
                        named.add(n)
                plines = []
                for l in plist:
                    fk = fold(l)
                    hd = is_header(l)
                    if hd or fk in first:
                        plines.append({"text": l, "key": fk, "header": hd, "entrant": first.get(fk, -1),
                                       "used": False})
                for t in texts:
                    tk = fold(gb(t))
                    for p in plines:
                        if not p["header"] and not p["used"] and p["key"] == tk:
                            p["used"] = True
                            break
            rules.descriptor(r, new_list.lines if new_list is not None else None, lambda m: bad(i, m), sealed)
            desc = r
            lst = new_list if usable else None
        elif k == "public":
            if sealed and not choice:
                bad(i, "公开随机数封存了不止一次，之前却没有作废或变更")
            if not sealed and expected_stop > 1:
                bad(i, "公开随机数在抽取之后才封存")
            if len(r["value"]) > 64 or not all(c in "0123456789" for c in r["value"]):
                bad(i, "公开随机数不是最多64位的数字")
            if sealed and not r["value"]:
                bad(i, "新的公开随机数是空的")
            sealed = True
            choice = False
            public = r["value"]
        elif k in ("stop", "aborted"):
            stops += 1
            is_stop = k == "stop"
            if not sealed:
                bad(i, "公开随机数封存之前就抽取")
            retry = retry_of > 0 and r["stop"] == retry_of
            if r["stop"] != expected_stop and not retry:
                bad(i, "抽取序号应为 %d" % expected_stop)
            expected_stop = max(expected_stop, r["stop"] + 1)
            cls = None
            if desc is not None:
                cls = next((c for c in desc["classes"] if c["pos"] == r["class"]), None)
            if cls is None:
                bad(i, "奖项不在描述记录的奖项表中")
            elif is_stop and cls["name"] != r["classname"]:
                bad(i, "奖项名称不符")
            if lst is None or not known:
                bad(i, "抽取时的名单或内定名单不在手边")
            if cls is None:
                continue
            count = len(lst.lines) if lst is not None else desc["count"]
            total = cls["total"]
            before = counted.get(cls["pos"], 0)
            screen = min(max(1, cls["screen"]), total - before)
            ents, poss = class_presets(cls["name"])
            ruled, admitted = rules.pool(cls["pos"])
            if ruled and admitted is None and lst is not None:
                bad(i, "本奖项的抽奖范围无法重算")
            if before >= total:
                bad(i, "奖项已抽满")
            if is_stop:
                if r["total"] != total:
                    bad(i, "总人数不符")
                if r["before"] != before:
                    bad(i, "已抽出数与重算不符")
                if r["screen"] != screen:
                    bad(i, "本屏人数不符")
                if lst is not None and r["presets"] != ents:
                    bad(i, "本奖项内定与重算不符")
                if lst is not None and r["excluded"] != len(named):
                    bad(i, "不参与随机抽取人数与重算不符")
                if len(r["winners"]) > max(0, screen):
                    bad(i, "中奖人数超过本屏人数")
                lines = [w["line"] for w in r["winners"]]
                for w in r["winners"]:
                    if w["line"] < 0 or w["line"] >= count:
                        bad(i, "中奖者的行号超出名单")
                    elif lst is not None and show(lst.lines[w["line"]]) != w["text"]:
                        bad(i, "中奖者与名单上的文字不符")
                rules.winners(r, lambda m: bad(i, m))
            else:
                lines = r["winners"]
            if is_stop and choice:
                after_choice.append("第%d次" % r["stop"])
                choice = False
            if retry:
                if lines != retry_lines:
                    retried_other += 1
            elif retry_of > 0:
                aborted += 1
            retry_of, retry_lines = (0, []) if is_stop else (r["stop"], lines)
            if seed is not None and lst is not None and known and not (ruled and admitted is None):
                s = Stream(seed, public, bytes.fromhex(desc["list"]), r["stop"])
                got, taken = pick(s, screen, total, before, ents, count, drawn, desc["repeat"], named, admitted)
                if [g[0] for g in got] != lines:
                    bad(i, "中奖者按种子和公开随机数重算不符")
                elif is_stop and [g[1] for g in got] != [w["preset"] for w in r["winners"]]:
                    bad(i, "内定标记与重算不符")
                if is_stop and taken != r["taken"]:
                    bad(i, "用去的内定与重算不符")
            if is_stop:
                presets_here = sum(1 for w in r["winners"] if w["preset"])
                if presets_here:
                    preset_total += presets_here
                    preset_stops.append("第%d次 %d 人" % (r["stop"], presets_here))
                for t in r["taken"]:
                    if 0 <= t < len(poss):
                        plines[poss[t]]["used"] = True
                for n, w in enumerate(r["winners"]):
                    drawn.add(w["line"])
                    texts.append(w["text"])
                    counted[r["class"]] = counted.get(r["class"], 0) + 1
                    if w["detail"] >= 0:
                        by_detail[w["detail"]] = {"i": i, "n": n, "class": r["class"], "line": w["line"],
                                                  "text": w["text"], "voided": False}
        elif k == "void":
            w = by_detail.get(r["detail"])
            if w is None:
                bad(i, "作废的中奖记录不在之前的任何一次抽取中")
            elif w["voided"]:
                bad(i, "中奖记录已经作废过")
            else:
                if w["line"] != r["line"] or w["text"] != r["text"]:
                    bad(i, "作废的中奖者与抽取记录不符")
                w["voided"] = True
                counted[w["class"]] -= 1
                voids += 1
                choice = choice or sealed
        elif k == "end":
            if ended:
                bad(i, "重复的结束记录")
            ended = True
        elif k == "deleted":
            if deleted:
                bad(i, "重复的删除记录")
            deleted = True
            reason = r["reason"]
        elif k == "broken":
            if not 0 <= r["at"] < i:
                bad(i, "损坏记录指向的记录不在它之前")
            seen = (r["at"], r["what"], r["expected"], r["found"]) in excused
            breaks.append("第%d条记录 %s（应为 %s，实为 %s）%s" % (r["at"] + 1, r["what"], r["expected"][:16] or "无",
                                                          r["found"][:16] or "无", "" if seen else "，这里看不出"))

    if retry_of > 0:
        aborted += 1

    if ev.rows is not None:
        seen = set()
        for (rid, classid, classname, person, linetext, voided) in ev.rows:
            w = by_detail.get(rid)
            if w is None:
                run_problems.append("中奖记录 #%d 不在任何一次抽取的审计记录中" % rid)
                continue
            seen.add(rid)
            stop = recs[w["i"]]
            if voided != w["voided"]:
                bad(w["i"], "中奖记录 #%d 的作废与审计记录不符" % rid)
            try:
                line = int(str(linetext).strip())
            except ValueError:
                line = None
            if person != w["text"] or line != w["line"] or classid != stop["class"] or classname != stop["classname"]:
                bad(w["i"], "中奖记录 #%d 被改动过" % rid)
        if not deleted:
            for d, w in by_detail.items():
                if not w["voided"] and d not in seen:
                    bad(w["i"], "中奖记录 #%d 已被删除" % d)
        if not ev.row and not deleted:
            run_problems.append("抽奖记录已被删除，审计记录中却没有删除记录")
        if ev.row and ev.ended and not ended:
            run_problems.append("抽奖已结束，审计记录却没有结束记录")
        if ev.row and not ev.ended and ended:
            run_problems.append("审计记录已结束，抽奖记录却显示未结束")
    # Without the photographs the whole chain could have been made up afterwards, or its end cut.
    if not photographed or head_at < 0:
        reservations.append("未对照现场照片核对")
    elif head_at < len(recs) - 1:
        reservations.append("现场拍下的记录不是最后一条：之后的 %d 条记录未对照照片核对" % (len(recs) - 1 - head_at))

    if not sealed or not public:
        reservations.append("没有现场公开随机数")
    if preset_total:
        reservations.append("内定中奖者 %d 人（%s）" % (preset_total, "，".join(preset_stops)))
    if voids:
        reservations.append("作废的中奖者 %d 人" % voids)
    if aborted:
        reservations.append("未能保存又没有以同一序号重抽的抽取 %d 次" % aborted)
    if retried_other:
        reservations.append("重抽未能保存的抽取时中奖者与当时不同 %d 次" % retried_other)
    if not ended and not deleted:
        reservations.append("抽奖尚未结束")
    if hidden:
        reservations.append("抽奖时现场没有显示承诺")
    if deleted:
        reservations.append("抽奖已被删除或清除（%s）" % reason)
    if breaks:
        reservations.append("记录链曾经损坏，程序记下后继续抽取：%s" % "；".join(breaks))
    if after_choice:
        reservations.append("在作废或变更之后没有新的公开随机数就抽取：%s" % "、".join(after_choice))
    reservations += rules.reservations()

    out += rules.said
    for p in run_problems:
        out.append("  不符：" + p)
    for i, r in enumerate(recs):
        if r is None:
            if i in problems:
                out.append("  第%d条审计记录：不符 — %s" % (i + 1, "；".join(problems[i])))
            continue
        label = ("第%d次抽取" % r["stop"]) if r["kind"] in ("stop", "aborted") else "第%d条记录（%s）" % (i + 1, r["kind"])
        if i in problems:
            out.append("  %s：不符 — %s" % (label, "；".join(problems[i])))
        elif r["kind"] in ("stop", "aborted"):
            out.append("  %s：OK" % label)
    failed = bool(run_problems or problems)
    for r in reservations:
        out.append("  保留：" + r)
    return (1 if failed else (3 if reservations else 0)), out, reservations, commitment


def check_legacy(ev, out):
    """A run drawn before anchoring: only its links are checked here; it never passes as anchored."""
    prev = GENESIS
    failed = bool(ev.problems)
    for p in ev.problems:
        out.append("  不符：" + p)
    for i, (text, stored) in enumerate(ev.records):
        try:
            r = loads(text)
        except Unreadable:
            out.append("  第%d条审计记录无法读取" % (i + 1))
            return 2, out, [], ""
        if not isinstance(r, dict) or r.get("prev") != prev or (stored is not None and stored[0] != i):
            out.append("  第%d条审计记录：不符 — 链接或序号不对" % (i + 1))
            failed = True
        prev = rhash(text)
    res = ["旧格式的抽奖（未锚定）"]
    out.append("  保留：" + res[0])
    return (1 if failed else 3), out, res, ev.commitment or ""


# ---- inputs ----------------------------------------------------------------------------------

def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def find_nocase(folder, name):
    try:
        for entry in os.listdir(folder):
            if entry.lower() == name.lower() and os.path.isfile(os.path.join(folder, entry)):
                return os.path.join(folder, entry)
    except OSError:
        pass
    return None


def scan_value(s, p):
    """End of the JSON value starting at s[p] (the text is valid JSON)."""
    dec = json.JSONDecoder()
    _, end = dec.raw_decode(s, p)
    return end


def members(s):
    """Top-level members of a JSON object text as (key, exact text); Unreadable on a repeated key."""
    loads(s)  # valid, no duplicates at any level that json sees
    p = len(s) - len(s.lstrip())
    if s[p:p + 1] != "{":
        raise Unreadable("no object")
    p += 1
    out = []
    ws = " \t\r\n"
    while True:
        while s[p] in ws:
            p += 1
        if s[p] == "}":
            return out
        if s[p] == ",":
            p += 1
            continue
        kend = scan_value(s, p)
        key = json.loads(s[p:kend])
        p = kend
        while s[p] in ws:
            p += 1
        p += 1  # ':'
        while s[p] in ws:
            p += 1
        vend = scan_value(s, p)
        out.append((key, s[p:vend]))
        p = vend


def elements(s):
    p = 1
    out = []
    ws = " \t\r\n"
    while True:
        while s[p] in ws:
            p += 1
        if s[p] == "]":
            return out
        if s[p] == ",":
            p += 1
            continue
        end = scan_value(s, p)
        out.append(s[p:end])
        p = end


def read_export(data):
    try:
        s = data.decode("utf-8")
    except UnicodeDecodeError:
        raise Unreadable("no UTF-8")
    top = loads(s)
    if not isinstance(top, dict) or top.get("format") != "clwin-audit":
        raise Unreadable("no audit export")
    if top.get("version") != 2:
        raise Unreadable("unknown version")
    raw = dict(members(s))
    if not isinstance(top.get("records"), list):
        raise Unreadable("no records")
    ev = Run()
    ev.run_id = top.get("run") if is_int(top.get("run")) else None
    ev.activity = top.get("activity", 0)
    ev.commitment = top.get("commitment", "")
    def records_of(text):
        out = []
        for item in elements(text):
            if item.startswith("{"):
                out.append((item, None))
            elif item.startswith('"'):
                out.append((json.loads(item), None))
            else:
                raise Unreadable("a record is no object")
        return out
    ev.records = records_of(raw["records"])
    if "earlier" in raw:
        if not isinstance(top["earlier"], list) or not all(isinstance(c, list) for c in top["earlier"]):
            raise Unreadable("earlier is no list of record lists")
        ev.earlier = [records_of(c) for c in elements(raw["earlier"])]
    return ev


def load_database(folder, run_id):
    db = os.path.join(folder, "win.mdb")
    if not os.path.isfile(db):
        raise Unreadable("无法打开数据库：" + db)
    con = sqlite3.connect("file:" + db + "?mode=ro", uri=True)
    cur = con.cursor()
    if run_id is None:
        ids = [r[0] for r in cur.execute("select id from w_run union select distinct runid from w_audit order by 1")]
    else:
        ids = [r[0] for r in cur.execute("select id from w_run where id=? union select distinct runid from w_audit "
                                         "where runid=?", (run_id, run_id))]
        if not ids:
            raise Unreadable("没有编号为 %d 的抽奖" % run_id)
    # The files class rules read, kept as hex under their SHA-256: found by the hash of the bytes
    # themselves, so a kept file changed since is not taken for the one the descriptor names.
    files, altered = {}, set()
    try:
        kept = cur.execute("select digest,body from w_auditfile").fetchall()
    except sqlite3.Error:
        kept = []  # a database from before kept files
    for d, body in kept:
        try:
            data = bytes.fromhex(body or "")
        except (ValueError, TypeError):
            altered.add(d)
            continue
        h = hashlib.sha256(data).hexdigest()
        files[h] = data
        if h != d:
            altered.add(d)
    runs = []
    for rid in ids:
        ev = Run()
        ev.rule_files, ev.altered_files = files, altered
        ev.run_id = rid
        row = cur.execute("select bingoid,curclass,seed,commitment,listdigest from w_run where id=?", (rid,)).fetchone()
        if row:
            ev.row = True
            ev.activity, ev.ended = row[0], row[1] == -1
            ev.seed, ev.commitment, ev.list_digest_stored = row[2] or "", row[3] or "", row[4] or ""
        ev.records = [(b, (s, h)) for (s, b, h) in
                      cur.execute("select seq,body,hash from w_audit where runid=? order by seq,id", (rid,))]
        if not ev.row and ev.records:
            try:
                ev.activity = json.loads(ev.records[0][0]).get("activity", 0)
            except ValueError:
                pass
        # The activity's earlier runs, following each first descriptor's link back; the stored hash
        # finds a record, the check recomputes it.
        seen, chain = {rid}, ev.records
        while chain:
            try:
                link = json.loads(chain[0][0]).get("after", "")
            except (ValueError, AttributeError):
                link = ""
            holders = [r[0] for r in cur.execute("select distinct runid from w_audit where hash=?", (link,))] \
                if isinstance(link, str) and link else []
            nxt = next((r for r in reversed(holders) if r not in seen), None)
            if nxt is None:
                break
            seen.add(nxt)
            chain = [(b, (s, h)) for (s, b, h) in
                     cur.execute("select seq,body,hash from w_audit where runid=? order by seq,id", (nxt,))]
            ev.earlier.append(chain)
        try:
            voided = {r[0] for r in cur.execute("select detailid from w_void where runid=?", (rid,))}
        except sqlite3.Error:
            voided = set()
        # A row moved from another database goes by the id its records name (auditid).
        try:
            rows = cur.execute("select id,auditid,classid,classname,bingoperson,personline from w_rundetail "
                               "where runid=? order by id", (rid,)).fetchall()
        except sqlite3.Error:
            rows = [(i, None, c, n, p, l) for (i, c, n, p, l) in
                    cur.execute("select id,classid,classname,bingoperson,personline from w_rundetail where runid=? "
                                "order by id", (rid,))]
        ev.rows = [(i if a is None else a, c, n, p or "", l, i in voided) for (i, a, c, n, p, l) in rows]
        # Runs are told apart by their commitments: a chain stored twice is one run copied.
        if ev.records:
            twin = cur.execute("select distinct runid from w_audit where seq=0 and body=? and runid<>?",
                               (ev.records[0][0], rid)).fetchone()
            if twin:
                ev.problems.append("抽奖 #%d 的审计记录与这次抽奖的相同：同一次抽奖被复制过" % twin[0])
        lp = cur.execute("select PersonList from w_bingo where id=?", (ev.activity,)).fetchone()
        ev.list_path = lp[0] if lp and lp[0] else ""
        # A deleted run may have been moved from another tab or folder: every activity's files are
        # offered, and the descriptor's digests pick the one it drew from.
        ev.others = [] if ev.row else [(a, p or "") for (a, p) in cur.execute("select id,PersonList from w_bingo")]
        runs.append(ev)
    con.close()
    return runs


def files_for(folder, ev):
    lists, presets = [], []
    for (activity, path) in [(ev.activity, ev.list_path)] + getattr(ev, "others", []):
        for cand in (path, os.path.join(folder, path)):
            if path and os.path.isfile(cand):
                lists.append(Given(cand, read_file(cand)))
                break
        a = str(activity)
        for name in ("bingo" + a + ".txt", "bingo" + a + ".txt.txt", "bingo.txt", "bingo.txt.txt"):
            found = find_nocase(folder, name)
            if found:
                presets.append(Given(found, read_file(found)))
                break
    return lists, presets


def summarise(results, anchors, found):
    """found: per run checked, its commitment and the photographed heads among its records."""
    audited = [r for r in results if r[0] is not None]
    lines = []
    for r in results:
        lines += r[1]
    # Every photograph must be found among the runs checked.
    missing = False
    for c in anchors[0]:
        if not any(com and com.startswith(c.lower()) for com, _ in found):
            lines.append("不符：现场拍下的承诺 %s 不是所核对的任何一次抽奖的承诺" % c)
            missing = True
    for h in anchors[1]:
        if not any(h in hs for _, hs in found):
            lines.append("不符：现场拍下的记录 %s 不在记录链中" % h)
            missing = True
    if missing or any(r[0] == 1 for r in audited):
        code = 1
    elif any(r[0] == 2 for r in audited):
        code = 2
    elif not audited:
        code = 3 if results else 1
    elif any(r[0] == 3 for r in audited) or len(audited) < len(results):
        code = 3
    else:
        code = 0
    lines.append("汇总：退出码 %d" % code)
    return code, lines


def check_vectors(path):
    vectors = json.loads(read_file(path).decode("utf-8"))
    ok = True
    for v in vectors["lists"]:
        g = Given(v["name"], bytes.fromhex(v["bytes"]))
        if g.digest != v["digest"] or len(g.lines) != v["count"]:
            print("名单向量不符：", v["name"])
            ok = False
    for v in vectors["picks"]:
        lines = content_lines(bytes.fromhex(v["list"]))
        s = Stream(bytes.fromhex(v["seed"]), v["public"], bytes.fromhex(digest(lines)), v["stop"])
        got, taken = pick(s, v["screen"], v["total"], v["before"], v["presets"], len(lines), set(v["drawn"]),
                          v["repeat"], set(v["named"]))
        if [[g[0], g[1]] for g in got] != v["winners"] or taken != v["taken"]:
            print("抽取向量不符：", v["name"], got, taken)
            ok = False
    for v in vectors.get("records", []):
        f = v["fields"]
        nested = {"classes": CLASS_KEYS, "winners": ["line", "text", "preset", "detail"]}
        ordered = {}
        optional = [OPTIONAL_LAST[f["kind"]]] if OPTIONAL_LAST.get(f["kind"]) in f else []
        for k in HEAD_KEYS + KEYS[f["kind"]] + optional:
            x = f[k]
            if k in nested and f["kind"] != "aborted":
                x = [{n: item[n] for n in nested[k] + (RULE_KEYS if "rule" in item else [])} for item in x]
            ordered[k] = x
        text = canon(ordered)
        try:
            parse_record(text)
        except Unreadable as e:
            print("记录向量无法读取：", v["name"], e)
            ok = False
        if text != v["text"] or rhash(text) != v["hash"]:
            print("记录向量不符：", v["name"])
            ok = False
    for v in vectors.get("eligibility", []):
        data = bytes.fromhex(v["fileBytes"])
        entry = {"rule": v["rule"], "column": v["column"], "values": v["values"], "sublist": v["sublist"],
                 "file": hashlib.sha256(data).hexdigest() if v["fileBytes"] else ""}
        if entry["file"] != v["file"] or rule_words(entry) != v["words"]:
            print("抽奖范围向量不符：", v["name"], "文件摘要或文字")
            ok = False
        adm, why = admitted_by(entry, content_lines(bytes.fromhex(v["list"])), {entry["file"]: data})
        if why or len(adm) != v["count"] or eligible_digest(adm) != v["eligible"]:
            print("抽奖范围向量不符：", v["name"], why or len(adm))
            ok = False
    for v in vectors.get("chains", []):
        ev = Run()
        ev.records = [(t, None) for t in v["records"]]
        given = [Given("list", bytes.fromhex(v["list"]))]
        if [rhash(t) for t in v["records"]] != v["hashes"] or v["hashes"][0] != v["commitment"]:
            print("记录链向量的哈希不符：", v["name"])
            ok = False
        photos = ([v["commitment"][:16]], [v["head"][:16]])
        res = check_run(ev, given, [], photos)
        code, _ = summarise([res], photos, [(res[3], ev.heads_found)])
        if code != v["exit"]:
            print("记录链向量的结论不符：", v["name"], code, "\n".join(res[1]))
            ok = False
    for v in vectors.get("ruleChains", []):
        for with_files, want in ((True, v["exit"]), (False, v["exitWithoutRuleFiles"])):
            ev = Run()
            ev.records = [(t, None) for t in v["records"]]
            if with_files:
                ev.rule_files = {hashlib.sha256(b).hexdigest(): b for b in (bytes.fromhex(x) for x in v["ruleFiles"])}
            photos = ([v["commitment"][:16]], [v["head"][:16]])
            res = check_run(ev, [Given("list", bytes.fromhex(v["list"]))], [], photos)
            code, _ = summarise([res], photos, [(res[3], ev.heads_found)])
            if code != want:
                print("抽奖范围记录链向量的结论不符：", v["name"], code, "\n".join(res[1]))
                ok = False
    for v in vectors.get("activities", []):
        runs = [[(t, None) for t in r] for r in v["runs"]]
        ev = Run()
        ev.records = runs[-1]
        ev.earlier = list(reversed(runs[:-1]))
        photos = ([v["commitment"][:16]], [v["head"][:16]])
        res = check_run(ev, [Given("list", bytes.fromhex(v["list"]))], [], photos)
        code, _ = summarise([res], photos, [(res[3], ev.heads_found)] + [(c, set()) for c in ev.earlier_coms])
        if code != v["exit"]:
            print("活动向量的结论不符：", v["name"], code, "\n".join(res[1]))
            ok = False
    print("向量：" + ("全部相符" if ok else "有不符"))
    return 0 if ok else 1


def main(argv):
    args = argv[1:]
    opts = {"--run": None, "--audit": None, "--vectors": None}
    lists, presets, rule_paths, coms, heads, folder = [], [], [], [], [], None
    while args:
        a = args.pop(0)
        if a in ("--run", "--audit", "--list", "--presets", "--rules", "--commitment", "--head", "--vectors"):
            if not args:
                return usage()
            v = args.pop(0)
            if a == "--list":
                lists.append(v)
            elif a == "--presets":
                presets.append(v)
            elif a == "--rules":
                rule_paths.append(v)
            elif a == "--commitment":
                coms.append(v)
            elif a == "--head":
                heads.append(v)
            else:
                opts[a] = v
        elif a.startswith("--") or folder is not None:
            return usage()
        else:
            folder = a
    if opts["--vectors"]:
        return check_vectors(opts["--vectors"])
    for v in coms + heads:
        if not (8 <= len(v) <= 64 and all(c in "0123456789abcdefABCDEF" for c in v)):
            return usage()
    anchors = (coms, heads)
    if opts["--audit"] or lists or presets or rule_paths:
        if not opts["--audit"] or not lists or folder is not None or opts["--run"] is not None:
            return usage()
        try:
            given_lists = [Given(p, read_file(p)) for p in lists]
            given_presets = [Given(p, read_file(p)) for p in presets]
            ev = read_export(read_file(opts["--audit"]))
            ev.rule_files = rule_files_of(rule_paths)
        except (OSError, Unreadable) as e:
            print("无法读取：%s" % e)
            return 2
        res = check_run(ev, given_lists, given_presets, anchors)
        code, lines = summarise([res], anchors, [(res[3], getattr(ev, "heads_found", set()))] +
                                [(c, set()) for c in getattr(ev, "earlier_coms", set())])
        print("\n".join(lines))
        return code
    if folder is None:
        return usage()
    run_id = None
    if opts["--run"] is not None:
        try:
            run_id = int(opts["--run"])
        except ValueError:
            return usage()
        if run_id < 0:
            return usage()
    if heads and run_id is None and not coms:
        return usage()
    if not os.path.isdir(folder):
        print("没有这个程序文件夹：" + folder)
        return 2
    try:
        runs = load_database(folder, run_id)
    except (Unreadable, sqlite3.Error) as e:
        print("无法读取数据库：%s" % e)
        return 2
    results, found = [], []
    for ev in runs:
        ls, ps = files_for(folder, ev)
        res = check_run(ev, ls, ps, anchors)
        if coms and not any(res[3].startswith(c.lower()) for c in coms) and run_id is None:
            continue
        results.append(res)
        found.append((res[3], getattr(ev, "heads_found", set())))
        found += [(c, set()) for c in getattr(ev, "earlier_coms", set())]
    code, lines = summarise(results, anchors, found)
    print("\n".join(lines))
    return code


def usage():
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (Unreadable, RecursionError, MemoryError, ValueError, KeyError, TypeError, IndexError) as e:
        print("无法核对：%s" % e)
        sys.exit(2)
