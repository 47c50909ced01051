#!/usr/bin/env python3
"""Checks that every message the firmware session writes into the window's
message list has a translation: each Message("...") call of <firmware>/*.cpp
(and each Message(text) of a local text built from string literals) is read
as a whole (the concatenation may go on over several lines), its
string literals kept and every other part taken as a variable place, and a
fixed text or a pattern of MessageTexts.cpp must fit that shape. A message of
several lines ("\\r\\n") is checked line by line, as the window translates it.
Usage: check_session_messages.py FIRMWARE_FOLDER MESSAGE_TEXTS_CPP"""
import glob
import os
import re
import sys

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\", "'": "'"}
PLACE = "\0"  # a variable part of a message


def unescape(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), text)


def strip_comments(source):
    """The source without // and /* */ comments (string literals kept)."""
    out, i = [], 0
    token = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', re.S)
    for match in token.finditer(source):
        out.append(source[i:match.start()])
        text = match.group(0)
        out.append(text if text[0] in "\"'" else " " * text.count("\n"))
        i = match.end()
    out.append(source[i:])
    return "".join(out)


def code(text, start=0):
    """(offset, character, depth of brackets around it) of text from start,
    string literals skipped; depth counts the bracket itself for ( [ {."""
    depth, i = 0, start
    while i < len(text):
        c = text[i]
        if c == '"':
            i = LITERAL.match(text, i).end()
            continue
        depth += c in "([{"
        yield i, c, depth
        depth -= c in ")]}"
        i += 1


def first_argument(source, start):
    """The text of the first argument of the call whose '(' is at start."""
    for i, c, depth in code(source, start):
        if (c == ")" and depth == 1) or (c == "," and depth == 1):
            return source[start + 1:i]
    raise ValueError("unbalanced call at offset %d" % start)


def shape(argument):
    """The message as a text with PLACE for every part of the concatenation
    that is not made of string literals only."""
    cuts = [i for i, c, depth in code(argument) if c == "+" and depth == 0]
    bounds = zip([-1] + cuts, cuts + [len(argument)])
    result = ""
    for begin, end in bounds:
        part = argument[begin + 1:end]
        if re.fullmatch(r'\s*(?:"(?:[^"\\\n]|\\.)*"\s*)+', part):
            result += "".join(unescape(m.group(1)) for m in LITERAL.finditer(part))
        else:
            result += PLACE
    return re.sub(PLACE + "+", PLACE, result)


def local_text(source, name, before):
    """The expression of the last `std::string name = ...;` ahead of
    offset `before`, or None."""
    found = None
    for match in re.finditer(r"\bstd::string\s+%s\s*=" % re.escape(name), source[:before]):
        found = match
    if found is None:
        return None
    end = next(i for i, c, depth in code(source, found.end()) if c == ";" and depth == 0)
    return source[found.end():end]


def session_messages(folder):
    """(file:line, shape) of every Message(...) call of the folder that
    starts with a string literal, or with a local text built from literals
    (`const std::string text = "..." + ...;`)."""
    found = []
    for path in sorted(glob.glob(os.path.join(folder, "*.cpp"))):
        with open(path, encoding="utf-8") as f:
            source = strip_comments(f.read())
        for match in re.finditer(r"\bMessage\(\s*(?:\"|([A-Za-z_]\w*)\s*[+,)])", source):
            argument = first_argument(source, source.index("(", match.start()))
            if match.group(1):
                text = local_text(source, match.group(1), match.start())
                if text is None or '"' not in text:
                    continue
                argument = text + argument.strip()[len(match.group(1)):]
            where = "%s:%d" % (os.path.basename(path), source.count("\n", 0, match.start()) + 1)
            found.append((where, shape(argument)))
    return found


def message_texts(path):
    """The English texts of the QT_TRANSLATE_NOOP("Messages", ...) marks."""
    with open(path, encoding="utf-8") as f:
        source = strip_comments(f.read())
    texts = []
    for match in re.finditer(r'QT_TRANSLATE_NOOP(?=\(\s*"Messages"\s*,)', source):
        call = source[match.end():]
        context = first_argument(call, 0)
        text = first_argument("(" + call[len(context) + 2:], 0)
        texts.append("".join(unescape(m.group(1)) for m in LITERAL.finditer(text)))
    return texts


def fits(text, shape_text):
    """Whether the English text (a fixed text, or a pattern with "%n"
    places) can be a line of the given shape: each place of the shape stands
    for any text, each "%n" of the pattern for any text of one character or
    more."""
    sample = re.sub(r"%[1-9]", "\1", text)
    regex = "".join(".*" if c == PLACE else re.escape(c) for c in shape_text)
    return re.fullmatch(regex, sample, re.S) is not None


def main():
    firmware, texts_file = sys.argv[1], sys.argv[2]
    texts = message_texts(texts_file)
    problems = []
    messages = session_messages(firmware)
    if not messages:
        problems.append("no Message(\"...\") call in " + firmware)
    for where, text in messages:
        for line in re.split(r"\r\n|\r|\n", text):
            if line.strip(PLACE + " ") and not any(fits(t, line) for t in texts):
                problems.append("%s: no translation for %r" % (where, line.replace(PLACE, "…")))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
