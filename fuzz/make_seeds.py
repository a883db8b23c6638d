#!/usr/bin/env python3
"""Writes the made seeds of the fuzz corpora (fuzz/corpus/<target>/): small inputs of each
parser, the hostile archives the tests also forge, and the inputs the fuzzers found. The
corpus files are kept in the repository; this script says how the made ones were made
(run it from anywhere: it writes next to itself, leaving other files alone)."""
import base64
import hashlib
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def zip_bytes(locals_, centrals):
    """locals_: (name, data, method, flags, crc, usize); centrals: (name, local index, method,
    flags, crc, csize, usize)."""
    out = b""
    offsets = []
    for name, data, method, flags, crc, usize in locals_:
        offsets.append(len(out))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x5821, crc, len(data), usize,
                           len(name), 0) + name + data
    cd = len(out)
    for name, local, method, flags, crc, csize, usize in centrals:
        out += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, flags, method, 0, 0x5821, crc, csize,
                           usize, len(name), 0, 0, 0, 0, 0o100644 << 16, offsets[local]) + name
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(centrals), len(centrals), len(out) - cd, cd, 0)
    return out


def stored(name, data, flags=0):
    return (name, data, 0, flags, zlib.crc32(data), len(data))


def central_of(local, index):
    name, data, method, flags, crc, usize = local
    return (name, index, method, flags, crc, len(data), usize)


# --- zip ---
bad_name = stored(b"caf\xe9.txt", b"cafe", 0x0800)  # the UTF-8 flag over a CP437 byte
good_name = stored("été.txt".encode(), b"ete", 0x0800)
put("zip_archive", "flagged_name_not_utf8.zip", zip_bytes([bad_name, good_name],
                                                           [central_of(bad_name, 0), central_of(good_name, 1)]))
zeros = b"\0" * 65536
bomb = (b"z0", deflate(zeros), 8, 0, zlib.crc32(zeros), len(zeros))
put("zip_archive", "ten_entries_one_stream.zip",
    zip_bytes([bomb], [(b"z%d" % i, 0, 8, 0, bomb[4], len(bomb[1]), len(zeros)) for i in range(10)]))
plain = b"x" * 40000
liar = (b"big.bin", deflate(plain), 8, 0, zlib.crc32(plain[:1000]), 1000)
put("zip_archive", "declared_size_lies.zip", zip_bytes([liar, stored(b"good.txt", b"good")],
                                                       [central_of(liar, 0), central_of(stored(b"good.txt", b"good"), 1)]))
put("zip_archive", "traversal_names.zip",
    zip_bytes([stored(b"../../evil.txt", b"e"), stored(b"..\\..\\top.txt", b"t"), stored(b"/abs.txt", b"a")],
              [central_of(stored(b"../../evil.txt", b"e"), 0), central_of(stored(b"..\\..\\top.txt", b"t"), 1),
               central_of(stored(b"/abs.txt", b"a"), 2)]))

# --- 7z: a header whose coders info announces 100,000,000 folders (libarchive 3.6 takes
# 8 GiB for them before it reads the first one) ---
header = bytes([0x01, 0x04, 0x07, 0x0B, 0xE5, 0x00, 0xE1, 0xF5, 0x00, 0x01, 0x00, 0x00, 0x00])
start = struct.pack("<QQI", 0, len(header), zlib.crc32(header))
put("sevenz_archive", "coders_info_huge_count.7z",
    b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start + header)

# --- FTP ---
put("ftp_listing", "unix.txt",
    "drwxr-xr-x    2 ftp      ftp          4096 Nov 14  2023 pub\r\n"
    "-rw-r--r--    1 ftp      ftp        123456 Jan  2 12:34 notes.txt\r\n"
    "lrwxrwxrwx    1 ftp      ftp             7 Mar  3  2021 link -> target\r\n"
    "total 12\r\n")
put("ftp_listing", "dos.txt", "11-14-23  09:30PM       <DIR>          Docs\r\n"
                              "01-02-24  08:00AM               1024 report one.pdf\r\n")
put("ftp_listing", "odd.txt", "-rw-r--r-- 1 a b 99999999999999999999999 Feb 30 25:61 big\n"
                              "drwxr-xr-x 2 a b 0 Jan 1 1970 .\ndrwxr-xr-x 2 a b 0 Jan 1 1970 ..\n\n")
put("ftp_reply", "welcome.txt", "220 Welcome\r\n331 Password required\r\n230 Logged in\r\n")
put("ftp_reply", "multiline.txt", "230-Hello\r\n there\r\n230-still\r\n230 Done\r\n")
put("ftp_reply", "passive.txt", "227 Entering Passive Mode (127,0,0,1,200,10)\r\n"
                                "227 Entering Passive Mode (1,2,3,4,999,999)\r\n")
put("ftp_reply", "broken.txt", "22\r\n2x0 nope\r\n211-unterminated\r\n")

# --- WebDAV ---
multistatus = """<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:">
 <D:response><D:href>/dav/folder/</D:href><D:propstat><D:prop>
  <D:resourcetype><D:collection/></D:resourcetype>
  <D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>
 </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
 <D:response><D:href>/dav/folder/a%20b.txt</D:href><D:propstat><D:prop>
  <D:resourcetype/><D:getcontentlength>42</D:getcontentlength>
  <D:getlastmodified>Mon, 01 Jan 2024 00:00:00 GMT</D:getlastmodified>
 </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
</D:multistatus>
"""
put("webdav_multistatus", "two_entries.xml", multistatus)
put("webdav_multistatus", "huge_day.xml",
    multistatus.replace("Mon, 01 Jan 2024", "Sun, 9223372036854775807 Nov 1994"))
put("webdav_multistatus", "huge_day.txt", "Sun, 9223372036854775807 Nov 1994 08:49:37 GMT")

# --- known_hosts ---
blob = struct.pack(">I", 11) + b"ssh-ed25519" + struct.pack(">I", 32) + bytes(range(32))
key = base64.b64encode(blob).decode()
salt = bytes(20)
hashed = base64.b64encode(salt).decode() + "|" + base64.b64encode(
    __import__("hmac").new(salt, b"example.org", hashlib.sha1).digest()).decode()
put("known_hosts", "plain_and_hashed.txt",
    "# comment\nexample.org ssh-ed25519 " + key + "\n[10.0.0.1]:2222 ssh-ed25519 " + key + " note\n"
    "|1|" + hashed + " ssh-ed25519 " + key + "\n@revoked example.org ssh-ed25519 " + key + "\n")
put("known_hosts", "damaged.txt", "example.org ssh-ed25519 !!!notbase64\nexample.org\n\xff\xfe\n")

# --- the editor's text reading ---
put("text_decode", "utf8_crlf.txt", "line one\r\nligne deux é\r\nlast")
put("text_decode", "utf16le_bom.txt", "\ufeffHello\r\nWorld".encode("utf-16-le"))
put("text_decode", "utf16be_bom_odd.txt", "\ufeffAB".encode("utf-16-be") + b"\xd8")
put("text_decode", "windows1252.txt", b"caf\xe9 \x80 \x9f\r\rmixed\n")
put("text_decode", "binary.bin", b"\x7fELF\x02\x01\x01\0\0\0")

# --- ffprobe reports ---
report = """{"streams":[{"index":0,"codec_type":"video","codec_name":"h264","width":1920,"height":1080,
"pix_fmt":"yuv420p","avg_frame_rate":"30000/1001","bit_rate":"4000000"},
{"index":1,"codec_type":"audio","codec_name":"aac","channels":2,"tags":{"language":"fra"}}],
"format":{"format_name":"matroska,webm","duration":"12.5","bit_rate":"4200000"}}
"""
put("ffprobe_report", "video_and_audio.json", report)
put("ffprobe_report", "number_beyond_double.json", "1e882")
put("ffprobe_report", "bit_rate_beyond_double.json", report.replace('"4000000"', "1e400"))

# --- .trashinfo ---
put("trash_info", "plain.trashinfo", "[Trash Info]\nPath=/home/u/a%20b.txt\nDeletionDate=2024-01-02T03:04:05\n")
put("trash_info", "odd.trashinfo", "[Other]\nPath=x\n[Trash Info]\nPath=%zz\nPath=/twice\n")

# --- SHA-256 side files ---
digest = hashlib.sha256(b"abc").hexdigest()
put("sha256_side_file", "plain.sha256", digest + "  abc.txt\n")
put("sha256_side_file", "binary_mode.sha256", "*" + digest.upper() + " *abc.txt\n")
put("sha256_side_file", "short.sha256", digest[:63] + "\n")

# --- ICO: one 2x2 32-bit BMP image and one PNG image ---
bmp = struct.pack("<IiiHHIIiiII", 40, 2, 4, 1, 32, 0, 16, 0, 0, 0, 0) + bytes([255, 0, 0, 255] * 4) + bytes(8)
put("ico_image", "bmp_2x2.ico", struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 2, 2, 0, 0, 1, 32,
                                                                              len(bmp), 22) + bmp)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0)) +
       png_chunk(b"IDAT", zlib.compress(b"\0\x10\x20\x30\x40")) + png_chunk(b"IEND", b""))
put("ico_image", "png_1x1.ico", struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 1, 1, 0, 0, 1, 32,
                                                                              len(png), 22) + png)

# --- natural order, regular expressions, batch rename ---
put("sort_order", "numbers.txt", "file10.txt\0file9.txt")
put("sort_order", "zeros.txt", "0010\0" + "010")
put("sort_order", "case_space.txt", "A 1\0a1")
put("sort_order", "beyond_ascii.txt", "Éclair\0eclair")
put("regex_search", "groups.txt", b"\x00(\\d+)\0abc 123 def 45\0<$1>")
put("regex_search", "empty_matches.txt", b"\x02a*\0baaac\nx\0[$0]")
put("regex_search", "named.txt", b"\x01(?<w>\\w+)\\s\0Hello WORLD again\0${w}-$$")
put("batch_rename", "numbering.txt", b"\x04\x09a\0b\0pre_\0_suf\0one.txt\ntwo.txt\nthree")
put("batch_rename", "regex_case.txt", b"\x31\x00(\\w)(\\w*)\0$2$1\0\0\0Alpha.TXT\nbeta\n.hidden\na.")
put("batch_rename", "conflicts.txt", b"\x00\x00.*\0x\0\0\0a\nb\nA")
