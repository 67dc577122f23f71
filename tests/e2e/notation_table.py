"""The kinds of the notation's characters at chosen places of the examples and of one song that uses
every command, for the tests of the editor files (each maps a kind to its own group, face or scope)."""
import os
import tempfile
import unittest

SOURCE_DIR = os.environ.get("SCORIX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES_DIR = os.path.join(os.path.abspath(SOURCE_DIR), "examples")
EXAMPLE_EXTENSION = ".scx"

# A .txt song named by its first line, with every kind of command, accidentals and marks included.
EVERY_COMMAND = (
    "/ scorix: every kind of command\n"
    "NQ=96 |4 K2& <3 ^+2 @\n"
    "M1 Q3#' 4&%!~ -5, +2\" S.5 T:.$ V2 I:7 (P2+0.25) =+0.5 RA PB / the end\n"
)

# (song, line, text, offset, kind): song is an example's name without its extension, or None for
# EVERY_COMMAND; line counts from 1; the character is the one at offset in the first occurrence of text
# on that line.
POSITIONS = [
    ("minuet", 1, "/ Minuet", 0, "comment"),
    ("minuet", 1, "Minuet", 0, "comment"),
    ("minuet", 11, "NQ=108", 0, "beat"),
    ("minuet", 11, "NQ=108", 1, "beat"),
    ("minuet", 11, "NQ=108", 3, "tempo"),
    ("minuet", 11, "|3", 0, "beat"),
    ("minuet", 11, "|3", 1, "beat"),
    ("minuet", 11, "K1#", 0, "key"),
    ("minuet", 11, "K1#", 2, "key"),
    ("minuet", 12, "*", 0, "direction"),
    ("minuet", 12, "(I12=", 0, "special"),
    ("minuet", 12, "(I12=", 3, "special"),
    ("minuet", 12, "HARPSI1", 2, "special-argument"),
    ("minuet", 12, "HARPSI1)", 7, "special"),
    ("minuet", 14, "PA", 0, "part"),
    ("minuet", 14, "PA", 1, "part"),
    ("minuet", 15, "M1", 0, "measure"),
    ("minuet", 15, "M1", 1, "measure"),
    ("minuet", 15, "Q8", 0, "duration"),
    ("minuet", 15, "Q8", 1, "note"),
    ("minuet", 15, "V2", 0, "voice"),
    ("minuet", 15, "V2", 1, "voice"),
    ("minuet", 15, "-3", 0, "note"),
    ("minuet", 15, "-3", 1, "note"),
    ("minuet", 16, "4'", 1, "articulation"),
    ("minuet", 23, "Q5~", 1, "note"),
    ("minuet", 23, "Q5~", 2, "tie"),
    ("minuet", 23, "H.-6", 0, "duration"),
    ("minuet", 23, "H.-6", 1, "duration-modifier"),
    ("minuet", 25, "RA", 0, "repeat"),
    ("minuet", 31, "=0.9", 2, "tempo"),
    ("groove", 11, "(M=P)", 1, "special"),
    ("groove", 11, "(M=P)", 3, "special-argument"),
    ("groove", 14, "^-E", 0, "scale-shift"),
    ("groove", 14, "^-E", 2, "scale-shift"),
    ("groove", 16, "I5$57", 2, "rest"),
    ("groove", 20, "+0,", 2, "articulation"),
    ("groove", 40, "(P1=0.7)", 0, "special"),
    ("groove", 40, "(P1=0.7)", 5, "special-argument"),
    ("groove", 40, "5~", 1, "tie"),
    ("groove", 51, "M10", 0, "measure"),
    ("groove", 51, "M10", 2, "measure"),
    ("groove", 51, "=-0.35", 0, "tempo"),
    ("groove", 51, "=-0.35", 1, "tempo"),
    ("ode", 11, "V2", 0, "voice"),
    ("ode", 11, "^-7", 0, "scale-shift"),
    ("ode", 17, "Q.3", 0, "duration"),
    ("ode", 17, "Q.3", 1, "duration-modifier"),
    ("ode", 17, "Q.3", 2, "note"),
    ("round", 8, "K1&", 2, "key"),
    ("round", 29, ">2", 0, "transposition"),
    ("round", 29, ">2", 1, "transposition"),
    ("round", 29, "=1.2", 0, "tempo"),
    ("round", 30, "RA", 1, "repeat"),
    (None, 1, "scorix", 0, "comment"),
    (None, 2, "<3", 0, "transposition"),
    (None, 2, "^+2", 2, "scale-shift"),
    (None, 2, "@", 0, "direction"),
    (None, 3, "Q3#'", 0, "duration"),
    (None, 3, "Q3#'", 1, "note"),
    (None, 3, "Q3#'", 2, "accidental"),
    (None, 3, "Q3#'", 3, "articulation"),
    (None, 3, "4&%!~", 0, "note"),
    (None, 3, "4&%!~", 1, "accidental"),
    (None, 3, "4&%!~", 2, "accidental"),
    (None, 3, "4&%!~", 4, "tie"),
    (None, 3, "-5,", 1, "note"),
    (None, 3, "-5,", 2, "articulation"),
    (None, 3, "+2\"", 0, "note"),
    (None, 3, "+2\"", 2, "articulation"),
    (None, 3, "S.5", 1, "duration-modifier"),
    (None, 3, "T:.$", 1, "duration-modifier"),
    (None, 3, "T:.$", 2, "duration-modifier"),
    (None, 3, "T:.$", 3, "rest"),
    (None, 3, "I:7", 1, "duration-modifier"),
    (None, 3, "I:7", 2, "note"),
    (None, 3, "(P2+0.25)", 6, "special-argument"),
    (None, 3, "=+0.5", 1, "tempo"),
    (None, 3, "=+0.5", 4, "tempo"),
    (None, 3, "RA", 1, "repeat"),
    (None, 3, "PB", 0, "part"),
    (None, 3, "the end", 0, "comment"),
]


def example_path(name):
    return os.path.join(EXAMPLES_DIR, name + EXAMPLE_EXTENSION)


def example_names():
    return sorted(os.path.splitext(f)[0] for f in os.listdir(EXAMPLES_DIR) if f.endswith(EXAMPLE_EXTENSION))


def write_every_command(directory):
    """EVERY_COMMAND as song.txt in directory; its path."""
    path = os.path.join(directory, "every.txt")
    with open(path, "w") as f:
        f.write(EVERY_COMMAND)
    return path


def song_text(song):
    if song is None:
        return EVERY_COMMAND
    with open(example_path(song), encoding="utf-8") as f:
        return f.read()


def positions():
    """POSITIONS as (song, line, column, kind), line and column from 1; a text not found on its line
    is a fault of the table and raises."""
    texts = {}
    for song, line, needle, offset, kind in POSITIONS:
        if song not in texts:
            texts[song] = song_text(song).split("\n")
        found = texts[song][line - 1].find(needle)
        if found < 0:
            raise ValueError(f"{song}:{line}: no {needle!r}")
        yield song, line, found + offset + 1, kind


class SongFilesTest(unittest.TestCase):
    """A temporary directory holding EVERY_COMMAND as every.txt."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.every = write_every_command(self.dir)

    def tearDown(self):
        self.tmp.cleanup()

    def path_of(self, song):
        return self.every if song is None else example_path(song)

    def detection_cases(self, song_type, text_type):
        """(path, expected type): every example and EVERY_COMMAND as songs, a .txt file whose first
        comment names no song as text."""
        plain = os.path.join(self.dir, "notes.txt")
        with open(plain, "w") as f:
            f.write("/ shopping list\nQ1 2 3\n")
        cases = [(example_path(n), song_type) for n in example_names()]
        return cases + [(self.every, song_type), (plain, text_type)]
