"""Read an AdLib instrument bank (BNK) field by field, as AdPlug does
(adplug 2.3.3, src/rol.cpp: load_bnk_info, read_rol_instrument)."""
import struct

OP_FIELDS = ("ksl", "mult", "fb", "ar", "sl", "eg", "dr", "rr", "tl",
             "am", "vib", "ksr", "fm")
OP_LIMITS = dict(ksl=3, mult=15, fb=7, ar=15, sl=15, eg=1, dr=15, rr=15, tl=63,
                 am=1, vib=1, ksr=1, fm=1)
RECORD_SIZE = 30


def read_bank(blob):
    """A dict: the header fields, 'entries' [(name, index, used)] in file
    order, raw name bytes in 'raw_names', and 'records' (one dict per 30-byte
    record between the data offset and the end of the file)."""
    major, minor, signature, used, total, names_at, data_at = struct.unpack_from(
        "<BB6sHHii", blob, 0)
    bank = dict(major=major, minor=minor, signature=signature, used=used, total=total,
                names_at=names_at, data_at=data_at, reserved=blob[20:28], size=len(blob),
                entries=[], raw_names=[], records=[])
    for i in range(total):
        index, flag, raw = struct.unpack_from("<HB9s", blob, names_at + 12 * i)
        bank["raw_names"].append(raw)
        bank["entries"].append((raw.split(b"\0")[0].decode("latin-1"), index, flag))
    for at in range(data_at, len(blob) - RECORD_SIZE + 1, RECORD_SIZE):
        rec = blob[at:at + RECORD_SIZE]
        bank["records"].append(dict(
            mode=rec[0], voice=rec[1],
            modulator=dict(zip(OP_FIELDS, rec[2:15])),
            carrier=dict(zip(OP_FIELDS, rec[15:28])),
            waves=(rec[28], rec[29])))
    return bank


def instruments(bank):
    """{name: record} of a bank read with read_bank."""
    return {name: bank["records"][index] for name, index, _used in bank["entries"]}
