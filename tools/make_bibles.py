#!/usr/bin/env python3
"""Builds the two compiled-in Bibles from Debian's public-domain SWORD modules.

Run from the source tree (needs the Debian packages sword-text-kjv,
sword-text-sparv and libsword-utils, which provides mod2imp):

    python3 tools/make_bibles.py            # writes resources/bible-*.qz
    python3 tools/make_bibles.py --out DIR  # writes them somewhere else

The generated files are committed, so a normal build needs none of this.
Running it again on the same modules gives the same bytes.

Each output is Qt's qCompress form (4-byte big-endian length of the
uncompressed data, then a zlib stream) of one UTF-8 JSON object:
{"id", "name", "lang", "books": [66 books [chapters [verse strings]]]}.
Both modules use the KJV versification (66 books, 1189 chapters, 31102
verses); the KJV module's verse keys define the layout, and a verse that a
module lacks is stored as an empty string so verse numbers stay aligned.

Verse text is the module's OSIS markup reduced to plain text: Strong's
word tags, added-word and divine-name tags are unwrapped, notes and
headings (including the psalm superscriptions and the acrostic letters of
Psalm 119, which the KJV prints above the verse) are dropped, pilcrows are
removed, and white space is collapsed.
"""

import argparse
import json
import os
import re
import struct
import subprocess
import sys
import zlib

BIBLES = [
    # module, output file, id, name, lang
    ("engKJV2006eb", "bible-en-kjv.qz", "KJV", "King James Version", "en"),
    ("spaRV1909eb", "bible-es-rv1909.qz", "RV1909", "Reina-Valera 1909", "es"),
]

BOOKS = 66
CHAPTERS = 1189
VERSES = 31102

# Elements whose content is not verse text.
DROPPED = {"note", "title"}
# Structural markers that stand between words, never inside one.
SEPARATORS = {"l", "lg", "lb", "div", "p", "chapter", "milestone", "br"}

# Spanish object pronouns that the RV1909 module adds as a separate tag
# right after a verb, written as one word with it ("díjo" + "le").
CLITICS = {"me", "te", "se", "nos", "os", "lo", "la", "los", "las", "le", "les"}
# Words in that module after which such a pronoun begins the next verb phrase
# instead ("y la declaró", "si Dios lo permitiere").
PROCLITIC_BEFORE = {"y", "que", "no", "os", "como", "cuánto", "gentes", "ellos", "dios",
                    "jehová", "josué"}

USFM = re.compile(r"\\\+?[a-z]+[0-9]*\*?")
KEY = re.compile(r"^(.+) (\d+):(\d+)$")
TOKEN = re.compile(r"<[^>]*>|[^<]+")
TAG = re.compile(r"<\s*(/?)\s*([A-Za-z][\w:.-]*)[^>]*?(/?)\s*>$")
ENTITIES = {"&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&apos;": "'"}


def read_module(module):
    """Yields (book name, chapter, verse, raw OSIS) for every verse key."""
    env = dict(os.environ, LC_ALL="C", LANG="C")
    try:
        raw = subprocess.run(["mod2imp", module], check=True, capture_output=True, env=env).stdout
    except FileNotFoundError:
        sys.exit("mod2imp not found: install the Debian package libsword-utils")
    except subprocess.CalledProcessError as e:
        sys.exit(f"mod2imp {module} failed (are sword-text-kjv and sword-text-sparv installed?): "
                 f"{e.stderr.decode(errors='replace').strip().splitlines()[0]}")
    text = raw.decode("utf-8")
    if not text.strip():
        sys.exit(f"SWORD module {module} not found: install sword-text-kjv and sword-text-sparv")
    key = None
    body = []
    for line in text.split("\n"):
        if line.startswith("$$$"):
            if key:
                yield key + ("\n".join(body),)
            m = KEY.match(line[3:])
            key = (m.group(1), int(m.group(2)), int(m.group(3))) if m else None
            if key and (key[1] == 0 or key[2] == 0):
                key = None  # book and chapter introductions
            body = []
        else:
            body.append(line)
    if key:
        yield key + ("\n".join(body),)


def glued(before, added):
    """True when an added word written against the previous tagged word is
    part of it: a Spanish enclitic pronoun ("sáca" + "lo" -> "sácalo")."""
    words = before.split()
    return bool(words) and added in CLITICS and words[-1].lower() not in PROCLITIC_BEFORE


def plain(osis):
    """OSIS verse markup -> plain text."""
    out = []
    skip = 0  # depth inside dropped elements
    inline = []  # open inline elements, innermost last
    closed = opened = False  # an inline element ended / began since the last text
    tokens = TOKEN.findall(osis)
    for i, token in enumerate(tokens):
        if token.startswith("<"):
            m = TAG.match(token)
            if not m:
                continue
            end, name, empty = m.group(1) == "/", m.group(2).lower(), m.group(3) == "/"
            if name in DROPPED:
                if not empty:
                    skip += -1 if end else 1
                continue
            if skip:
                continue
            if name in SEPARATORS:
                out.append(" ")
            elif end:
                closed = True
                if name in inline:
                    del inline[len(inline) - 1 - inline[::-1].index(name):]
            elif not empty:
                opened = opened or closed
                inline.append(name)
            continue
        if skip:
            continue
        for entity, char in ENTITIES.items():
            token = token.replace(entity, char)
        # Two tagged words written back to back ("<w>de Jehová</w><w>es</w>")
        # are separate words; a tag inside a word ("preguntándo<w>le</w>") is not.
        if closed and opened and out and out[-1][-1:].isalnum() and token[:1].isalnum():
            whole = inline[-1:] == ["transchange"] and tokens[i + 1 : i + 2] == ["</transChange>"]
            if not (whole and glued("".join(out), token)):
                out.append(" ")
        # The KJV prints the divine name in small capitals.
        out.append(token.upper() if inline[-1:] == ["divinename"] else token)
        closed = opened = False
    # Pilcrows mark paragraphs; a few USFM markers (\nd) survived the
    # module's conversion to OSIS.
    text = USFM.sub(" ", "".join(out).replace("\u00b6", " "))
    return " ".join(text.split())


def build(module, bible_id, name, lang, layout=None):
    books = []
    order = []
    for book, chapter, verse, osis in read_module(module):
        if not order or order[-1] != book:
            order.append(book)
            books.append([])
        chapters = books[-1]
        while len(chapters) < chapter:
            chapters.append([])
        verses = chapters[chapter - 1]
        while len(verses) < verse - 1:
            verses.append("")
        if len(verses) >= verse:
            sys.exit(f"{module}: {book} {chapter}:{verse} appears twice")
        verses.append(plain(osis))
    if layout is not None:
        # Same versification as the first module: pad what is missing, refuse what is extra.
        if len(books) != len(layout):
            sys.exit(f"{module}: {len(books)} books, expected {len(layout)}")
        for b, (chapters, shape) in enumerate(zip(books, layout)):
            if len(chapters) > len(shape):
                sys.exit(f"{module}: {order[b]} has {len(chapters)} chapters, expected {len(shape)}")
            chapters.extend([] for _ in range(len(shape) - len(chapters)))
            for c, (verses, count) in enumerate(zip(chapters, shape)):
                if len(verses) > count:
                    sys.exit(f"{module}: {order[b]} {c + 1} has {len(verses)} verses, expected {count}")
                verses.extend("" for _ in range(count - len(verses)))
    chapters = sum(len(b) for b in books)
    verses = sum(len(c) for b in books for c in b)
    if (len(books), chapters, verses) != (BOOKS, CHAPTERS, VERSES):
        sys.exit(f"{module}: {len(books)} books, {chapters} chapters, {verses} verses; "
                 f"expected {BOOKS}, {CHAPTERS}, {VERSES}")
    doc = {"id": bible_id, "name": name, "lang": lang, "books": books}
    data = json.dumps(doc, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    blob = struct.pack(">I", len(data)) + zlib.compress(data, 9)
    empty = [(order[b], c + 1, v + 1) for b, bk in enumerate(books)
             for c, ch in enumerate(bk) for v, t in enumerate(ch) if not t]
    return blob, [[len(c) for c in b] for b in books], empty


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "resources")))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    layout = None
    for module, filename, bible_id, name, lang in BIBLES:
        blob, shape, empty = build(module, bible_id, name, lang, layout)
        layout = layout or shape
        path = os.path.join(args.out, filename)
        with open(path, "wb") as f:
            f.write(blob)
        print(f"{path}: {len(blob)} bytes, {len(empty)} empty verses")
        for book, chapter, verse in empty:
            print(f"  empty: {book} {chapter}:{verse}")


if __name__ == "__main__":
    main()
