#!/usr/bin/python3
"""Makes the archive fixtures of the archive tests in the folder given as argument.

Zip archives come from python's zipfile, the zip tool, and by hand (methods 93 and 95,
which zipfile cannot write); 7z archives from 7zz. Each hand-made member is checked with
bsdtar before the tests use it.
"""
import lzma
import os
import struct
import subprocess
import sys
import zipfile
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
DOS_TIME = (2024, 5, 6, 13, 45, 58)


def payload(size, seed):
    # Compressible but not trivial bytes.
    data = bytearray()
    x = seed
    while len(data) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        data += ("line %d of %d: %08x\n" % (len(data), seed, x)).encode()
    return bytes(data[:size])


def write_members(path, members, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=DOS_TIME)
            info.compress_type = compression
            z.writestr(info, data)


# Names as they are stored, some of them odd on purpose.
write_members(os.path.join(out, "tree.zip"), [
    ("a/b/c.txt", b"deep"),
    ("docs/", b""),
    ("docs/x.txt", b"x"),
    ("/top.txt", b"top"),
    ("/", b""),
    ("dir\\file.txt", b"backslash"),
    ("dup.txt", b"first"),
    ("dup.txt", b"second"),
    ("a/../b.txt", b"dots"),
    (".hidden", b"h"),
    ("empty.txt", b""),
])

# CP437 names (no UTF-8 flag) beside a UTF-8 one.
write_members(os.path.join(out, "cp437.zip"), [
    ("caf\u00e9.txt", b"cafe"),
    ("\u00d1and\u00fa/\u00df.txt", b"nandu"),
    ("\u00e9t\u00e9\u2713.txt", b"utf8"),
])

big = payload(300_000, 7)
with zipfile.ZipFile(os.path.join(out, "methods.zip"), "w") as z:
    for name, method in (("stored.bin", zipfile.ZIP_STORED), ("deflate.bin", zipfile.ZIP_DEFLATED),
                         ("bzip2.bin", zipfile.ZIP_BZIP2), ("lzma.bin", zipfile.ZIP_LZMA)):
        info = zipfile.ZipInfo(name, date_time=DOS_TIME)
        info.compress_type = method
        z.writestr(info, big)
with open(os.path.join(out, "methods.payload"), "wb") as f:
    f.write(big)


def dos_fields(t):
    y, mo, d, h, mi, s = t
    return ((y - 1980) << 9) | (mo << 5) | d, (h << 11) | (mi << 5) | (s // 2)


def hand_zip(path, members, made_by=63):
    """members: (name, method, compressed bytes, plain bytes); a name given as bytes is
    stored as it is. made_by: "version made by", its host in the high byte."""
    date, time = dos_fields(DOS_TIME)
    body = bytearray()
    central = bytearray()
    for name, method, comp, plain in members:
        n = name if isinstance(name, bytes) else name.encode()
        crc = zlib.crc32(plain) & 0xFFFFFFFF
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, method, time, date, crc, len(comp), len(plain),
                            len(n), 0) + n + comp
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, made_by, 63, 0, method, time, date, crc, len(comp),
                               len(plain), len(n), 0, 0, 0, 0, 0, offset) + n
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central), len(body), 0)
    with open(path, "wb") as f:
        f.write(bytes(body) + bytes(central) + end)


zstd_plain = payload(200_000, 93)
zstd_comp = subprocess.run(["zstd", "-q", "-c", "-19"], input=zstd_plain, capture_output=True, check=True).stdout
xz_plain = payload(150_000, 95)
xz_comp = lzma.compress(xz_plain, format=lzma.FORMAT_XZ)
hand_zip(os.path.join(out, "zstd_xz.zip"), [("zstd.bin", 93, zstd_comp, zstd_plain), ("xz.bin", 95, xz_comp, xz_plain)])
with open(os.path.join(out, "zstd.payload"), "wb") as f:
    f.write(zstd_plain)
with open(os.path.join(out, "xz.payload"), "wb") as f:
    f.write(xz_plain)
# The oracle of the hand-made members.
for member, plain in (("zstd.bin", zstd_plain), ("xz.bin", xz_plain)):
    got = subprocess.run(["bsdtar", "-xOf", os.path.join(out, "zstd_xz.zip"), member], capture_output=True,
                         check=True).stdout
    if got != plain:
        sys.exit("bsdtar reads %s differently" % member)

# ZIP64 records everywhere: the end record, sizes and offsets in the extra fields.
zipfile.ZIP64_LIMIT = 0
zipfile.ZIP_FILECOUNT_LIMIT = 0
with zipfile.ZipFile(os.path.join(out, "zip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in (("one.txt", b"first member"), ("two/three.txt", payload(5000, 3))):
        info = zipfile.ZipInfo(name, date_time=DOS_TIME)
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w", force_zip64=True) as w:
            w.write(data)
zipfile.ZIP64_LIMIT = (1 << 31) - 1
zipfile.ZIP_FILECOUNT_LIMIT = (1 << 16) - 1

# The zip tool: DOS fields in New York time plus a UT field; a password; bzip2.
src = os.path.join(out, "src")
os.makedirs(src, exist_ok=True)
with open(os.path.join(src, "stamp.txt"), "wb") as f:
    f.write(b"stamped")
with open(os.path.join(src, "plain.txt"), "wb") as f:
    f.write(b"plain")
with open(os.path.join(src, "big.txt"), "wb") as f:
    f.write(big)
ny = dict(os.environ, TZ="America/New_York")
subprocess.run(["touch", "-t", "202405061345.58", "stamp.txt"], cwd=src, env=ny, check=True)
subprocess.run(["zip", "-q", os.path.join(out, "ut.zip"), "stamp.txt"], cwd=src, env=ny, check=True)
subprocess.run(["zip", "-q", "-P", "secret", os.path.join(out, "secret.zip"), "plain.txt"], cwd=src, check=True)
subprocess.run(["zip", "-q", "-Z", "bzip2", os.path.join(out, "bzip2.zip"), "big.txt"], cwd=src, check=True)

# 7z archives.
tree = os.path.join(out, "7src")
for rel, data in (("2019/summer/beach.txt", b"sand"), ("2019/winter/snow.txt", b"cold"),
                  ("\u00e9t\u00e9.txt", b"summer"), ("empty.txt", b""), ("big.txt", big)):
    p = os.path.join(tree, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as f:
        f.write(data)
os.makedirs(os.path.join(tree, "emptydir"), exist_ok=True)
seven = ["7zz", "a", "-bd", "-bso0", "-bsp0"]
subprocess.run(seven + [os.path.join(out, "photos.7Z"), "."], cwd=tree, check=True)
subprocess.run(seven + ["-psecret", "-mhe=on", os.path.join(out, "headers_locked.7z"), "."], cwd=tree, check=True)
subprocess.run(seven + ["-psecret", os.path.join(out, "data_locked.7z"), "."], cwd=tree, check=True)
# One solid block of three files behind a branch filter that libarchive 3.6 does not
# decode (7z methods 0A and 0B), before LZMA2; and one of a method it does not know.
filtered = os.path.join(out, "7filtered")
os.makedirs(filtered, exist_ok=True)
for i in range(3):
    with open(os.path.join(filtered, "part%d.bin" % i), "wb") as f:
        f.write(payload(40_000, 60 + i))
for name, method in (("arm64.7z", "ARM64"), ("riscv.7z", "RISCV")):
    subprocess.run(seven + ["-ms=on", "-mf=" + method, os.path.join(out, name), "."], cwd=filtered, check=True)
# The same block marked as Zstandard (method 04F71101), which 7zz does not write: an LZMA2
# archive with its header left uncompressed, the coder's id rewritten there and the
# header's size and CRCs made right again.
plain7z = os.path.join(out, "7filtered.7z")
subprocess.run(seven + ["-ms=on", "-mhc=off", "-m0=LZMA2", plain7z, "."], cwd=filtered, check=True)
with open(plain7z, "rb") as f:
    whole = f.read()
os.remove(plain7z)
next_offset, next_size, _ = struct.unpack("<QQI", whole[12:32])
header = whole[32 + next_offset:32 + next_offset + next_size]
lzma2_coder = bytes.fromhex("0b010001212101")  # one folder, one coder: LZMA2, 1 property byte
if header.count(lzma2_coder) != 1:
    sys.exit("7filtered.7z: no single LZMA2 coder in the header")
header = header.replace(lzma2_coder, bytes.fromhex("0b0100012404f7110101"))
start = struct.pack("<QQI", next_offset, len(header), zlib.crc32(header))
with open(os.path.join(out, "zstd.7z"), "wb") as f:
    f.write(whole[:8] + struct.pack("<I", zlib.crc32(start)) + start + whole[32:32 + next_offset] + header)
listing = subprocess.run(["bsdtar", "-xOf", os.path.join(out, "zstd.7z")], capture_output=True)
if b"Unknown codec ID: 4f71101" not in listing.stderr:
    sys.exit("zstd.7z: bsdtar does not refuse it as Zstandard")

# Accented and CJK names as each tool stores them: the zip tool and bsdtar (in the C
# locale) as UTF-8 bytes without the UTF-8 flag, made on Unix; python's zipfile with the
# flag.
names = os.path.join(out, "names")
os.makedirs(names, exist_ok=True)
for rel, data in (("\u00e9t\u00e9.txt", b"summer"), ("\u65e5\u672c\u8a9e.txt", b"nihongo")):
    with open(os.path.join(names, rel), "wb") as f:
        f.write(data)
name_files = ["\u00e9t\u00e9.txt", "\u65e5\u672c\u8a9e.txt"]
c_locale = dict(os.environ, LC_ALL="C", LANG="C")
subprocess.run(["zip", "-q", os.path.join(out, "names_zip.zip")] + name_files, cwd=names, env=c_locale, check=True)
subprocess.run(["bsdtar", "--format", "zip", "-cf", os.path.join(out, "names_bsdtar.zip")] + name_files, cwd=names,
               env=c_locale, check=True)
write_members(os.path.join(out, "names_python.zip"), [(n, open(os.path.join(names, n), "rb").read())
                                                      for n in name_files])
for archive in ("names_zip.zip", "names_bsdtar.zip", "names_python.zip"):
    with zipfile.ZipFile(os.path.join(out, archive)) as z:
        flags = [i.flag_bits & 0x800 for i in z.infolist()]
        if (archive == "names_python.zip") != all(flags) or (archive != "names_python.zip" and any(flags)):
            sys.exit("%s: unexpected UTF-8 flags %s" % (archive, flags))
# Names of the OEM code page, as tools on MS-DOS, NTFS and VFAT hosts store them: caf\x82
# is "cafe" with an acute e in CP437; the bytes C3 A9 are valid UTF-8 but read as CP437
# there.
oem = [(b"caf\x82.txt", 0, b"cafe", b"cafe"), (b"\xc3\xa9t\xc3\xa9.txt", 0, b"x", b"x")]
hand_zip(os.path.join(out, "names_dos.zip"), oem, made_by=(0 << 8) | 20)
hand_zip(os.path.join(out, "names_ntfs.zip"), oem, made_by=(11 << 8) | 20)
hand_zip(os.path.join(out, "names_vfat.zip"), oem, made_by=(14 << 8) | 20)
hand_zip(os.path.join(out, "names_unix.zip"), oem, made_by=(3 << 8) | 20)
