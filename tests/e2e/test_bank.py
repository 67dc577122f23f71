"""data/standard.bnk read back field by field: the layout AdPlug reads, a
name list its binary search can use, records a chip accepts, the default
instruments of both modes on the right voices, and exactly the names the
README documents."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bankfile  # noqa: E402
import rolaudio  # noqa: E402

BANK = os.path.join(rolaudio.SOURCE_DIR, "data", "standard.bnk")
README = os.path.join(rolaudio.SOURCE_DIR, "README.md")
README_SECTION = "## Instruments"
# The names songs get without an instrument statement, and the voice each
# drum must sit on in percussive mode (ROL voices counted from 0).
DEFAULTS = {"piano1": (0, 0), "bdrum1": (1, 6), "snare1": (1, 7), "tom1": (1, 8),
            "cymbal1": (1, 9), "hihat1": (1, 10)}


def readme_names():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    start = text.index(README_SECTION)
    end = text.find("\n## ", start + 1)
    section = text[start:end if end >= 0 else len(text)]
    return re.findall(r"`([a-z0-9]{1,8})`", section)


class StandardBank(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(BANK, "rb") as f:
            cls.blob = f.read()
        cls.bank = bankfile.read_bank(cls.blob)
        cls.instruments = bankfile.instruments(cls.bank)

    def test_header(self):
        b, count = self.bank, self.bank["used"]
        self.assertEqual((b["major"], b["minor"], b["signature"]), (1, 0, b"ADLIB-"))
        self.assertEqual(b["total"], count)
        self.assertEqual(b["reserved"], bytes(8))
        self.assertEqual(b["names_at"], 28)
        self.assertEqual(b["data_at"], 28 + 12 * count)
        self.assertEqual(b["size"], b["data_at"] + bankfile.RECORD_SIZE * count)

    def test_name_list_is_sorted_ignoring_case_and_points_at_every_record(self):
        names = [name for name, _index, _used in self.bank["entries"]]
        keys = [name.lower() for name in names]
        self.assertEqual(keys, sorted(set(keys)), "not sorted ignoring case, or a name twice")
        self.assertEqual(sorted(i for _n, i, _u in self.bank["entries"]),
                         list(range(len(names))))
        for (name, _index, used), raw in zip(self.bank["entries"], self.bank["raw_names"]):
            with self.subTest(name):
                self.assertEqual(used, 1)
                self.assertRegex(name, r"^[a-z][a-z0-9]{0,7}$")
                self.assertEqual(raw, name.encode("ascii").ljust(9, b"\0"))

    def test_records_hold_values_the_chip_takes_and_make_a_sound(self):
        for name, rec in self.instruments.items():
            with self.subTest(name):
                if rec["mode"] == 0:
                    self.assertEqual(rec["voice"], 0)
                else:
                    self.assertEqual(rec["mode"], 1)
                    self.assertIn(rec["voice"], range(6, 11))
                for op in (rec["modulator"], rec["carrier"]):
                    for field, value in op.items():
                        self.assertLessEqual(value, bankfile.OP_LIMITS[field], field)
                self.assertTrue(all(w <= 3 for w in rec["waves"]), rec["waves"])
                # A drum on voices 7-10 sounds through its modulator block only.
                heard = rec["modulator"] if rec["voice"] > 6 else rec["carrier"]
                self.assertGreater(heard["ar"], 0, "never starts to sound")

    def test_default_instruments_are_there_for_their_voices(self):
        for name, (mode, voice) in DEFAULTS.items():
            with self.subTest(name):
                rec = self.instruments[name]
                self.assertEqual((rec["mode"], rec["voice"]), (mode, voice))

    def test_readme_documents_exactly_the_bank(self):
        documented = set(readme_names())
        self.assertEqual(sorted(documented - set(self.instruments)), [], "documented, not in the bank")
        self.assertEqual(sorted(set(self.instruments) - documented), [], "in the bank, not documented")


if __name__ == "__main__":
    unittest.main()
