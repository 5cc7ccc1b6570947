#!/usr/bin/env python3
"""Remakes the seed corpora and dictionaries of the fuzz targets from tests/vectors/*.vec.

    python3 tests/fuzz/make_corpus.py

The corpora in corpus/<target>/ are replaced whole (files named by the SHA-1 of their bytes, as
libFuzzer names them); the dictionaries <target>.dict are the hand-written words of base/<target>.words
followed by the words the vectors use. Texts go to the targets in the ANSI code page (CP932).
"""
import hashlib
import pathlib
import re
import shutil

HERE = pathlib.Path(__file__).resolve().parent
VECTORS = HERE.parent / "vectors"

# The entry order of entries.cpp (its first input byte).
ENTRIES = ["Calc", "RollDice", "AsciiCalc", "Choice", "Limitation", "VerInfo", "GetMistEE", "RegMistEE",
           "MoveLinkShell", "GetLinkShell", "ClearLinkShell", "StartLinkShell", "PutCounterDef", "SetCounterDef",
           "ZR2_Kegare", "ZR2_Fairy", "ZR2_UpStatus", "ZR2_MakeBirth"]
# The mode channels of expressions.cpp (its first input byte): one alias each, the first the default.
MODES = ["", "ZR2", "ZR", "ARA", "MK", "GG", "DX", "PB", "ALS", "DnD", "WB", "EM", "GGwk", "NW", "DB", "tenka",
         "ino", "HM", "snb", "bb", "GD", "dh", "sf", "nc", "ae", "CoC", "dt", "ZR25"]
# Other spellings the vectors use for those modes.
MODE_ALIASES = {"ZEPHYRREALM2": "ZR2", "GGEN": "GG", "G": "GG", "DX3": "DX", "COC": "CoC"}


def ansi(text):
    return text.replace("^B", "\x02").encode("cp932")


def load_vectors():
    """Each vector as a dict: ini and raw lines, and its steps (entry, request, dice)."""
    vectors = []
    for path in sorted(VECTORS.glob("*.vec")):
        entry = "RollDice"
        dice = []
        for line in path.read_text(encoding="utf-8").splitlines():
            if not line or line.startswith("#"):
                continue
            if line.startswith("== "):
                vectors.append({"ini": [], "raw": [], "steps": []})
                entry = "RollDice"
                continue
            key, _, value = line.partition(": ")
            v = vectors[-1]
            if key == "ini":
                m = re.match(r"(\S+) \[(.*?)\] ([^=]*)=(.*)", value)
                if m:
                    v["ini"].append(m.groups())
            elif key == "raw":
                name, _, text = value.partition(" ")
                v["raw"].append((name, text))
            elif key == "entry":
                entry = value
            elif key == "dice":
                dice = [tuple(int(x) for x in word.split(":")) for word in value.split()]
            elif key == "request":
                v["steps"].append((entry, value, dice))
                dice = []
    return vectors


def write_corpus(name, inputs):
    folder = HERE / "corpus" / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for data in set(inputs):
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)
    return len(set(inputs))


def settings_file(vector, wanted):
    """The vector's settings file (RA2ZOV.ini or Vellum.ini) as its ini and raw lines make it."""
    sections = {}
    for file, section, key, value in vector["ini"]:
        if file == wanted:
            sections.setdefault(section, []).append(f"{key}={value}")
    text = "".join(f"[{s}]\r\n" + "".join(line + "\r\n" for line in lines) for s, lines in sections.items())
    text += "".join(line + "\r\n" for file, line in vector["raw"] if file == wanted)
    return ansi(text)


def dictionary(name, words):
    """base/<name>.words (UTF-8, one word a line, "// " comments, \\r \\n \\t for controls) and the
    given words, as libFuzzer reads them."""
    controls = {"\\r": "\r", "\\n": "\n", "\\t": "\t"}
    base = [ansi(re.sub(r"\\[rnt]", lambda m: controls[m.group()], line))
            for line in (HERE / "base" / f"{name}.words").read_text(encoding="utf-8").splitlines()
            if line and not line.startswith("// ")]
    lines = [f"# Made by make_corpus.py from base/{name}.words and the words of tests/vectors."]
    for word in list(dict.fromkeys(base)) + sorted(set(words) - set(base)):
        escaped = "".join(chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\' else f"\\x{b:02X}" for b in word)
        lines.append(f'"{escaped}"')
    (HERE / f"{name}.dict").write_text("\n".join(lines) + "\n", encoding="ascii")


def main():
    vectors = load_vectors()
    entries, expressions, settings, words, dice_words = [], [], [], set(), set()
    for v in vectors:
        channel_modes = {section: value for file, section, key, value in v["ini"]
                         if file == "RA2ZOV.ini" and key.lower() == "mode"}
        for entry, request, dice in v["steps"]:
            try:
                if entry == "Calc":
                    fields = [ansi(f) for f in request.split(" | ")]
                    entries.append(bytes([ENTRIES.index(entry)]) + b"\0".join(fields))
                    message = fields[-1]
                else:
                    entries.append(bytes([ENTRIES.index(entry)]) + ansi(request))
                    message = ansi(request).split(b" ", 2)[2] if request.count(" ") >= 2 else b""
            except (UnicodeEncodeError, ValueError):
                continue
            words.update(w for w in message.split(b" ") if 1 < len(w) <= 24)
            if entry == "RollDice" and message:
                parts = request.split(" ")
                mode = channel_modes.get(parts[1] if len(parts) > 1 else "", "")
                mode = MODE_ALIASES.get(mode.upper(), mode)
                index = next((i for i, m in enumerate(MODES) if m.lower() == mode.lower()), 0)
                faces = bytes(min(face - 1, 255) for _, face in dice)
                expressions.append(bytes([index]) + message + (b"\0" + faces if faces else b""))
                dice_words.update(w for w in re.split(rb"[ 0-9]+", message) if 1 < len(w) <= 12)
        library = settings_file(v, "RA2ZOV.ini")
        host = settings_file(v, "Vellum.ini")
        for file in (library, host):
            if not file:
                continue
            # In turn: write a new key, overwrite a key of the file, delete a key, delete a section.
            changes = [b"\x00#new\tKey\tvalue\0", b"\x03\t\tchanged\0", b"\x04\t\t\0", b"\x05\t\t\0"]
            settings.append(changes[len(settings) % 4] + file)
    # Files no vector makes: quotes, escapes, blanks, duplicates, LF only, no last line break.
    settings += [
        b"\x00s\tk\t\"quoted\"\0[s]\r\nk=\"old\"\r\n",
        b"\x00s\tk\t  blanks  \0[ s ]\r\n  k  =  v  \r\n[t]\r\nk=w",
        b"\x00s\tk%\t%41\0[s]\nk%25=%25\n[S]\nk=dup\n",
        b"\x00[s]\t=k\tv\0[%5Bs%5D]\r\n%3Dk=v\r\n",
        b"\x03\t\tnew\0;comment\r\n[a]\r\n\r\nx=1\r\n\r\n[b]\r\ny=2",
        b"\x00a\tx\t\x82\xa0\x82\xa2\0[a]\r\nx=\x82\xa0\r\n",
        b"\x02a\t\t\0[a]\r\nx=1\r\n[b]\r\n[a]\r\nx=2\r\n",
        b"\x00a\tk\tv",
    ]
    counts = {name: write_corpus(name, inputs)
              for name, inputs in (("entries", entries), ("expressions", expressions), ("settings", settings))}
    dictionary("entries", words)
    dictionary("expressions", dice_words)
    dictionary("settings", [])
    print(", ".join(f"{name}: {count} seeds" for name, count in counts.items()))


if __name__ == "__main__":
    main()
