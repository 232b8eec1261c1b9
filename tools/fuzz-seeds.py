#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/seed-*).

The seeds are small valid and almost-valid inputs of each parser, in the formats the program
reads; the fuzzer mutates them. Inputs that once found a fault are kept beside them under
other names ("crash-*", "regress-*") and are never rewritten here.
Usage: tools/fuzz-seeds.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")


def qcompress(data, level=9):
    return struct.pack(">I", len(data)) + zlib.compress(data, level)


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def qstring(s):
    raw = s.encode("utf-16-be")
    return struct.pack(">I", len(raw)) + raw


def string_list(items):
    return struct.pack(">I", len(items)) + b"".join(qstring(s) for s in items)


def int_list(items):
    return struct.pack(">I", len(items)) + b"".join(struct.pack(">i", v) for v in items)


def guide(shades, name="Vita classical"):
    lines = ["Teintier:" + name, "Fabricant:Tovik", "Date:2023-04-17"] + shades
    return "\n".join(lines).encode("utf-8")


def contour(points, declared=None):
    out = struct.pack(">HHHH", 40, 38, 12, len(points) if declared is None else declared)
    for i in range(2000):
        x, y = points[i] if i < len(points) else (0, 0)
        out += struct.pack(">HH", x, y)
    return out


def ellipse(n=720):
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        pts.append((int(200 + 80 * math.cos(a)), int(200 + 60 * math.sin(a))))
    return pts


def floats(values):
    return b"".join(struct.pack("<f", v) for v in values)


def pack11(samples):
    """Samples of 11 bits packed 8 in 11 bytes, most significant bit first."""
    bits = "".join(format(v & 0x7FF, "011b") for v in samples)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def text_field(s, size=25):
    raw = s.encode("utf-8")[:size]
    return raw + bytes(size - len(raw))


def list_entry(kind, patient, user, lambda_type, when):
    """One 108-byte entry of a record list; when = (minute, hour, day, month, year - 2000)."""
    e = bytes([kind]) + text_field(patient) + text_field(user) + bytes([lambda_type])
    e += text_field("") + b"\x00" + bytes(when) + text_field("")
    assert len(e) == 108
    return e


def record_entries():
    out = [list_entry(0, "Durand", "1Marie", 0, (30, 9, 17, 4, 23)),
           list_entry(1, "Martin", "2Paul", 1, (5, 14, 2, 1, 24)),
           list_entry(0, "Équipe été", "3Zoé", 0, (30, 9, 17, 4, 23)),  # same time as the first
           list_entry(0, "Bad date", "1Marie", 0, (61, 25, 0, 13, 99))]
    out += [list_entry(255, "", "", 0, (0, 0, 0, 0, 0))] * (40 - len(out))
    return b"".join(out)


def jpeg_picture(width, height, blocks=None, exif_orientation=None):
    """A grey baseline JPEG whose every 8 x 8 block is flat (DC-only Huffman tables); `blocks`
    fewer than the picture needs leaves the data short, as in a picture bomb."""
    def segment(marker, payload):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload
    out = b"\xff\xd8"
    if exif_orientation is not None:
        tiff = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
        tiff += struct.pack(">HHIH", 0x0112, 3, 1, exif_orientation) + b"\x00\x00" + struct.pack(">I", 0)
        out += segment(0xE1, b"Exif\x00\x00" + tiff)
    out += segment(0xDB, b"\x00" + bytes([1] * 64))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    one_code = bytes([1] + [0] * 15)
    out += segment(0xC4, b"\x00" + one_code + b"\x00")  # DC: category 0
    out += segment(0xC4, b"\x10" + one_code + b"\x00")  # AC: end of block
    out += segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    if blocks is None:
        blocks = ((width + 7) // 8) * ((height + 7) // 8)
    bits = "00" * blocks
    bits += "1" * (-len(bits) % 8)
    out += bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return out + b"\xff\xd9"


def png_picture(width, height, depth=8, rows=None):
    """An RGB PNG of one colour; `rows` fewer than its height leaves the data short."""
    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))
    sample = b"\x80" * (depth // 8)
    raw = b"".join(b"\x00" + sample * 3 * width for _ in range(height if rows is None else rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def gif_picture(screen_w, screen_h, frame_w, frame_h):
    """A GIF with a two-colour table and one frame holding one pixel."""
    return (b"GIF89a" + struct.pack("<HH", screen_w, screen_h) + b"\x80\x00\x00" + b"\x10\x20\x30\xf0\xe0\xd0"
            + b"," + struct.pack("<HHHH", 0, 0, frame_w, frame_h) + b"\x00\x02\x02\x44\x01\x00;")


def bmp_picture(width, height):
    """A 24-bit BMP of one colour."""
    row = (b"\x40\x80\xc0" * width).ljust((3 * width + 3) // 4 * 4, b"\x00")
    pixels = row * height
    return (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)


def icon_holding(png):
    """An icon whose one entry states 16 x 16 and holds the PNG."""
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(png), 22) + png


def main():
    # Bounded decompression.
    write("decompress", "text", qcompress(b"Teintier:Vita classical\n" * 20))
    write("decompress", "empty", struct.pack(">I", 0))
    write("decompress", "huge-header", struct.pack(">I", 0x7FFFFFFF) + zlib.compress(b"abc"))
    write("decompress", "more-than-announced", struct.pack(">I", 3) + zlib.compress(b"abcdef"))
    write("decompress", "truncated", qcompress(b"x" * 5000)[:12])

    # Order and tooth lists (first byte: 0 strings, 1 integers).
    write("lists", "order", b"\x00" + string_list(["1", "Zircone", "A2", "", "Teinte é"]))
    write("lists", "teeth", b"\x01" + int_list([11, 21, 22]))
    write("lists", "huge-count", b"\x00" + struct.pack(">I", 0xFFFFFFFF) + b"\x00" * 8)
    write("lists", "short", b"\x01" + struct.pack(">I", 3) + struct.pack(">i", 11))

    # Shade guides (first byte: bit 0 new format, bit 1 raw alpha).
    shades = ["A1:900,1000,1100,1200,1300,1400:0,0,0:70.5,1.25,18.5",
              "A2:950,1020,1150,1250,1350,1450:0,0,0:68.1,2.5,20:950",
              "B1:880,990,1050,1180,1290,1390:1,2,3:72,0.5,15.75"]
    write("shadeguide", "new-format", b"\x01" + qcompress(guide(shades)))
    write("shadeguide", "old-format", b"\x00" + qcompress(guide(shades)))
    write("shadeguide", "raw-alpha", b"\x03" + qcompress(guide(shades)))
    write("shadeguide", "bad-line", b"\x01" + qcompress(guide(shades[:1] + ["B2:bad"])))
    write("shadeguide", "too-many", b"\x01" + qcompress(guide(["S:,,,,,:,,:,,"] * 300)))
    write("shadeguide", "header-only", b"\x00" + qcompress(guide([])))

    # matrice_calibration: alpha matrix (7 x 6), then the calibration record.
    identity = [0.0] * 6 + [1.0 if i == k else 0.0 for i in range(6) for k in range(6)]
    record = [1323.17, 1267.01, 1170.58, 1176.0, 1158.0, 1141.98,
              1.0, 1.0364, 1.126, 1.113, 1.133, 1.152, 1323.17]
    write("calibration", "column", floats(identity) + floats(record))
    write("calibration", "old-format", floats(identity))
    write("calibration", "tiny-white", floats(identity) + floats([1.5e-38] * 6 + [1.0] * 7))
    write("calibration", "zeros", bytes(220))

    # Contour records.
    write("contour", "ellipse", contour(ellipse()))
    write("contour", "off-map", contour(ellipse(40) + [(400, 12)]))
    write("contour", "too-many", contour(ellipse(100), declared=3000))
    write("contour", "short", contour(ellipse())[:1000])

    # Measurement blobs (first byte: 0 planes, 1 picture; bit 1 normalised planes).
    planes = bytearray()
    for x in range(400):
        for y in range(400):
            inside = (x - 200) ** 2 / 90 ** 2 + (y - 200) ** 2 / 70 ** 2 < 1
            base = 900 if inside else 300
            planes += struct.pack("<6H", *[base + 60 * k + (x + y) % 7 for k in range(6)])
    write("measurement", "planes", b"\x00" + qcompress(bytes(planes)))
    write("measurement", "planes-normalised", b"\x02" + qcompress(bytes(planes)))
    write("measurement", "planes-truncated", b"\x00" + qcompress(bytes(planes))[:4000])
    bayer = bytearray()
    for x in range(400):
        for y in range(400):
            bayer += struct.pack("<H", (300 + (x * 3 + y * 5) % 500) << 2 & 0x3FF)
    write("measurement", "picture", b"\x01" + qcompress(bytes(bayer)))
    write("measurement", "picture-raw-short", b"\x01" + bytes(bayer[:3000]))

    # Mail server dialogues (the server's whole side).
    write("smtpreply", "starttls", b"220 mail.test ESMTP\r\n250-mail.test\r\n250-STARTTLS\r\n250 8BITMIME\r\n220 go ahead\r\n")
    write("smtpreply", "split-lines", b"220 mail.te")
    write("smtpreply", "data-after-starttls", b"220 hi\r\n250 ok\r\n220 go\r\n250 injected\r\n")
    write("smtpreply", "refused", b"554 no service\r\n")
    write("smtpreply", "long-line", b"220 " + b"x" * 5000 + b"\r\n")
    write("smtpreply", "bare-codes", b"220\n250\n220\n")

    # Object store answers (first byte: 0 headers, 1 error text, 2 signature, 3 key file).
    write("storereply", "whole-body", b"\x00" + b"5\nidentity\nhello")
    write("storereply", "short-body", b"\x00" + b"10\n\nhello")
    write("storereply", "gzip", b"\x00" + b"3\n gzip \nhello")
    write("storereply", "error-text", b"\x05" + "Error transferring https://store.test/bucket/object?Expires=1&Signature=x - server replied: Forbidden".encode("utf-16-le"))
    write("storereply", "signature", b"\x06" + b"package bytes" + bytes(128))
    write("storereply", "key-file", b"\x03" + b"-----BEGIN PUBLIC KEY-----\nMFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAK\n-----END PUBLIC KEY-----\n")

    # VARCHAR1 of a record (UTF-16 as the program holds the text).
    for name, text in [("number-and-comment", "numBonCommande:BC-2024-0317;shadeComment:A2 au collet"),
                       ("number", "numBonCommande:77"), ("separators", ";;::;numBonCommande::x;"),
                       ("empty", "")]:
        write("varchar1", name, text.encode("utf-16-le"))

    # Device record lists (first byte: even USB, odd Wi-Fi; 2 set: a short list stays short).
    users = b"".join(text_field(u) for u in ["1Marie", "2Paul", "3Zoé", ""])
    write("devicelist", "usb", b"\x00" + bytes([30, 9, 17, 4, 23]) + users + record_entries())
    wifi = record_entries() + bytes(4800 - 4320) + users + bytes(100)
    write("devicelist", "wifi", b"\x01" + wifi[:4999] + b"\x00")
    write("devicelist", "wifi-not-home", b"\x01" + wifi[:4999] + b"\x01")
    write("devicelist", "usb-short", b"\x02" + bytes([30, 9, 17, 4, 23]) + users + record_entries()[:500])
    write("devicelist", "all-empty", b"\x01" + b"\xff" * 5000)

    # Measurement records (first byte: even USB fields, odd Wi-Fi header; wifirecord: a whole block).
    ramp = pack11([(i * 7) % 2048 for i in range(4000)])
    usb_fields = bytes([30, 9, 17, 4, 23]) + text_field("Durand") + text_field("") + b"\x00" + text_field("21") + b"\x01"
    usb_fields += bytes(range(168)) + bytes(52)
    write("devicerecord", "usb", b"\x00" + usb_fields + ramp)
    write("devicerecord", "usb-bad-tooth", b"\x00" + bytes([0, 0, 31, 2, 23]) + text_field("x" * 25) + text_field("") + b"\x00" + text_field("-3") + b"\x00")
    header = text_field("Durand") + bytes(25) + b"\x01" + text_field("4294967296") + bytes(3) + bytes([30, 9, 17, 4, 23])
    header += bytes(500 - len(header))
    write("devicerecord", "wifi", b"\x01" + header + ramp)
    write("wifirecord", "new-format", header + pack11([1000] * 800))
    write("wifirecord", "old-format", header[:50] + b"\x00" + header[51:] + ramp)
    write("wifirecord", "short", header[:100])
    write("devicerecord", "max-samples", b"\x00" + usb_fields + b"\xff" * 1100)

    # Wi-Fi discovery answers.
    for name, data in [("device", b"Hello Chromalyne;$QY-0042;Cabinet\x00garbage"),
                       ("no-device-part", b"Hello Chromalyne;QY-0042"),
                       ("late-hello", b"xxHello Chromalyne;$"), ("other", b"Hello world"),
                       ("zero-first", b"\x00Hello Chromalyne;$")]:
        write("discovery", name, data)

    # Mobile-app uploads.
    jpeg = b"\xff\xd8\xff\xe0" + bytes(60) + b"\xff\xd9"
    write("mobileupload", "two-views", b"HuewardSendData;Cabinet Durand;front;66;side;66;;;" + jpeg + jpeg)
    write("mobileupload", "too-long", b"HuewardSendData;c;front;999999999999;;;" + jpeg)
    write("mobileupload", "negative", b"HuewardSendData;c;front;-1;side;5;;;" + jpeg)
    write("mobileupload", "zero-in-header", b"HuewardSendData;c;front\x00;3;;;abc")
    write("mobileupload", "no-end", b"HuewardSendData;c;front;3")
    write("mobileupload", "odd-fields", b"HuewardSendData;c;front;3;side;;;abc")

    # Outside pictures (byte 0: 1 the format given as JPEG, 2 turned upright, 4 the format
    # from the content all the same; the phone's upload is 3, a cloud photo 0).
    write("picture", "jpeg", b"\x00" + jpeg_picture(24, 16))
    write("picture", "phone-jpeg-sideways", b"\x03" + jpeg_picture(24, 16, exif_orientation=6))
    write("picture", "bomb-20000", b"\x00" + jpeg_picture(20000, 20000, blocks=4))
    write("picture", "phone-bomb-40000", b"\x03" + jpeg_picture(40000, 40000, blocks=4))
    write("picture", "jpeg-at-bound-short", b"\x00" + jpeg_picture(512, 8, blocks=3))
    write("picture", "png", b"\x00" + png_picture(12, 9))
    write("picture", "png-16-bit", b"\x00" + png_picture(6, 5, depth=16))
    write("picture", "png-bomb-short", b"\x00" + png_picture(20000, 20000, rows=2))
    write("picture", "gif", b"\x00" + gif_picture(5, 3, 5, 3))
    write("picture", "gif-frame-beyond-screen", b"\x00" + gif_picture(16, 16, 20000, 20000))
    write("picture", "gif-bomb-screen", b"\x00" + gif_picture(20000, 20000, 1, 1))
    write("picture", "gif-screen-9000-frame-1", b"\x00" + gif_picture(9000, 9000, 1, 1))
    write("picture", "bmp-bomb", b"\x00" + bmp_picture(7, 5)[:18] + struct.pack("<ii", 9000, 9000) + bmp_picture(7, 5)[26:])
    write("picture", "bmp", b"\x00" + bmp_picture(7, 5))
    write("picture", "icon-holding-png-bomb", b"\x00" + icon_holding(png_picture(20000, 20000, rows=2)))
    write("picture", "icon-read-as-jpeg", b"\x05" + icon_holding(png_picture(20000, 20000, rows=2)))

    # Map service answers (first two bytes choose the wanted address when none is offered).
    result = ("<result><type>street_address</type><formatted_address>12 Rue de la Paix, 75002 Paris, France</formatted_address>"
              "<address_component><long_name>12</long_name><type>street_number</type></address_component>"
              "<address_component><long_name>Rue de la Paix</long_name><type>route</type></address_component>"
              "<address_component><long_name>Paris</long_name><type>locality</type></address_component>"
              "<address_component><long_name>France</long_name><type>country</type></address_component>"
              "<address_component><long_name>75002</long_name><type>postal_code</type></address_component>"
              "<geometry><location><lat>48.8686</lat><lng>2.3314</lng></location></geometry>"
              "<place_id>ChIJ-abc</place_id></result>")
    write("mapanswer", "geocode", b"\x00\x00<GeocodeResponse><status>OK</status>" + result.encode() + b"</GeocodeResponse>")
    write("mapanswer", "autocomplete", b"\x00\x00<AutocompletionResponse><prediction><description>France</description>"
          b"<type>country</type><term><offset>0</offset><value>France</value></term></prediction></AutocompletionResponse>")
    write("mapanswer", "unclosed", b"\x05\x10<GeocodeResponse><result><formatted_address>a</formatted_address><geometry><location><lat>nan")
    write("mapanswer", "entities", b"\x00\x00<!DOCTYPE r [<!ENTITY a 'xxxxxxxxxx'><!ENTITY b '&a;&a;&a;&a;&a;'>]><r><result>&b;&b;</result></r>")
    write("mapanswer", "huge-lat", b"\x00\x00<result><formatted_address>x</formatted_address><location><lat>1e999</lat><lng>-inf</lng></location></result>")

    # Laboratory preference texts (UTF-16 as the program holds the text).
    for name, text in [("written", "prefAge:recommended;prefGenre:needed;prefPictures:useless;prefCommandQY:needed;"
                                   "prefMailAlert:useless;prefAutoAccept:useless;prefFicheAuto:needed;prefFicheAutoName:needed;"
                                   "prefTeethNumberChart:US;prefMeasureUnit:inch;prefAutoAcceptFolder:C\u0001\\Export\u0002x"),
                       ("separators", ";;::;prefAge::x;prefAge;:"), ("empty", ""),
                       ("surrogate", "prefAutoAcceptFolder:\ud800/x")]:
        write("labpreference", name, text.encode("utf-16-le", "surrogatepass"))

    # Mobile-app client and photo names (UTF-16 as the server holds them).
    for name, text in [("phone", "iPhone de Marie"), ("path", "../../etc/passwd"), ("controls", "a\tb\nc\u202ed"),
                       ("surrogates", "\ud83d\ude00 \ud800x\udc00"), ("long", "é" * 300), ("dots", " .. ")]:
        write("peername", name, text.encode("utf-16-le", "surrogatepass"))

    # The USB device's 25-byte name answer and its 50-byte version answer.
    write("usbname", "name", text_field("Chromalyne 0042"))
    write("usbname", "bad-char", text_field("Chroma&lyne"))
    write("usbname", "short", b"QY")
    write("usbname", "empty", bytes(25))
    write("firmware", "dated", b"V2.3.1-QY_2019_05".ljust(31, b"\x00") + bytes(19))
    write("firmware", "old", b"V1.0.0_2018_02".ljust(50, b"\x00"))
    write("firmware", "short", b"V3")
    write("firmware", "full", b"\xff" * 50)

    # Cloud rows, their columns cut at NUL: notification (flag 1) and changelog (flag 0) rows,
    # a laboratory's version, a favourite-lab row.
    write("newsrows", "notification", b"\x01" + b"\x00".join(
        [b"12", b"webinar", b"2024-03-14T09:26:53", "Webinaire : la teinte au cabinet".encode(), b"https://example.test/w"]))
    write("newsrows", "changelog", b"\x00" + b"\x00".join([b"3", "Nouveautés".encode(), b"1.201", b"2024-03-14 09:26:53", b"fr"]))
    write("newsrows", "bad-values", b"\x01" + b"\x00".join([b"x", b"", b"2024-13-45", b"", b"javascript:alert(1)"]))
    for name, text in [("plain", "1.201"), ("nan", "nan"), ("inf", "-inf"), ("huge", "1e39"), ("text", "v1.2"), ("empty", "")]:
        write("labversion", name, text.encode())
    write("contactrow", "cloud-lab", b"\x00".join([b"4", b"1", b"801", "Laboratoire Étoile".encode(), b"", b"75011",
                                                  b"PARIS", b"0102030405", b"", b"2024-03-14 09:26:53", b"3 rue du Four"]))
    write("contactrow", "semicolon-name", b"\x00".join([b"5", b"1", b"0", b"Labo; Nord", b"", b"", b"", b"", b"a@b.test"]))

    # The incoming-order summary: flags (details, level, teeth), the order list, NUL, the company.
    write("ordersummary", "fixed", bytes([0x1b]) + string_list(["1", "Zircone", "A2"]) + b"\x00Cabinet du Parc")
    write("ordersummary", "removable", bytes([0x43]) + string_list(["22"]) + b"\x00C")
    write("ordersummary", "huge-count", bytes([0x09]) + struct.pack(">I", 0x10) + b"\x00C")

    # The automatic export's zip: byte 0 (flag 1: the plain name is taken), then practice,
    # patient and order number, cut at NUL.
    write("autoexportzip", "plain", b"\x00".join([b"\x02", "Cabinet du Parc".encode(), "Hélène Lefèvre".encode(), b"BC-7"]))
    write("autoexportzip", "slashes", b"\x00".join([b"\x02", b"../x", b"a\\b", b"c:d*e?"]))
    write("autoexportzip", "taken", b"\x00".join([b"\x03", b"Cabinet", b"A B", b"N"]))


if __name__ == "__main__":
    main()
