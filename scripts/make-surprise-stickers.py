#!/usr/bin/env python3
"""Draws the built-in sticker group "family" and the downloadable group "festive" into resources/surprise.

Everything is computed here from shapes and tones (no outside pictures or sounds): each sticker gets a sprite
sheet (pic.png), its icon (logo.png), a short sound (8 kHz mono 16-bit WAV) and its config.xml; the group lists
"groups.txt" (UTF-16 little-endian with a byte-order mark) and "surprises.txt" (UTF-16 big-endian with a mark).
Run it again after a change: `python3 scripts/make-surprise-stickers.py`.
"""
import math
import os
import struct
import wave
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "surprise")


def png(path, width, height, pixel):
    """Writes an RGBA PNG; pixel(x, y) gives (r, g, b, a), sampled 4x4 per pixel for smooth edges."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            acc = [0, 0, 0, 0]
            for sy in range(4):
                for sx in range(4):
                    r, g, b, a = pixel(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / 16
            rows += bytes([int(acc[0] / acc[3]) if acc[3] else 0, int(acc[1] / acc[3]) if acc[3] else 0,
                           int(acc[2] / acc[3]) if acc[3] else 0, int(round(a))])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


CLEAR = (0, 0, 0, 0)


def face(x, y, cx, cy, r):
    """A round yellow face with eyes and a smile, or None outside it."""
    d = math.hypot(x - cx, y - cy)
    if d > r:
        return None
    if d > r - 2:
        return (200, 140, 30, 255)
    for ex in (cx - r * 0.35, cx + r * 0.35):
        if math.hypot(x - ex, y - (cy - r * 0.25)) < r * 0.11:
            return (60, 40, 30, 255)
    sd = math.hypot(x - cx, y - (cy + r * 0.05))
    if y > cy + r * 0.1 and r * 0.48 < sd < r * 0.58:
        return (160, 60, 40, 255)
    return (255, 205, 70, 255)


def heart(x, y, cx, cy, s):
    u, v = (x - cx) / s, -(y - cy) / s
    return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0


def wave_sheet(x, y):
    # Left half: the face; right half: a raised hand (palm and four fingers).
    if x < 64:
        return face(x, y, 32, 32, 28) or CLEAR
    hx, hy = x - 64, y
    if (hx - 32) ** 2 / 14 ** 2 + (hy - 42) ** 2 / 16 ** 2 <= 1:
        return (255, 190, 120, 255)
    for i, fx in enumerate((20, 28, 36, 44)):
        top = 12 + abs(i - 1.5) * 4
        if abs(hx - fx) < 3.2 and top < hy < 40:
            return (255, 190, 120, 255)
    return CLEAR


def hug_sheet(x, y):
    # Left half: a red heart; right half: a small gold star.
    if x < 64:
        return (230, 60, 80, 255) if heart(x, y, 32, 30, 20) else CLEAR
    sx, sy = x - 96, y - 32
    ang = math.atan2(sy, sx)
    r = math.hypot(sx, sy)
    limit = 10 + 12 * (0.5 + 0.5 * math.cos(5 * (ang + math.pi / 2)))
    return (250, 200, 60, 255) if r < limit else CLEAR


def logo_of(sheet_left):
    def pixel(x, y):
        if math.hypot(x - 24, y - 24) > 23:
            return CLEAR
        p = sheet_left(x * 64 / 48, y * 64 / 48)
        return p if p[3] else (250, 243, 230, 255)
    return pixel


def sound(path, notes):
    """A chime: each note (frequency, start s, length s) a sine with a quick decay, 8 kHz mono 16-bit."""
    rate = 8000
    total = max(s + l for _, s, l in notes)
    samples = [0.0] * int(rate * total)
    for freq, start, length in notes:
        for i in range(int(rate * length)):
            t = i / rate
            samples[int(rate * start) + i] += 0.3 * math.sin(2 * math.pi * freq * t) * math.exp(-5 * t)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))


CONFIGS = {
    "wave": """<stage>
  <id>1001</id>
  <name>wave</name>
  <pic_name>pic.png</pic_name>
  <media_name>sound.wav</media_name>
  <duration>2000</duration>
  <width_height>200,200</width_height>
  <src_scale>1,1</src_scale>
  <actor>
    <bone>
      <rect_ltwhxy>0,0,64,64</rect_ltwhxy>
      <ba><start_end>0,0.25</start_end><rect_smft>0.2,0.2,1.5,1.5,100,110,100,100</rect_smft><alpha>0,255</alpha></ba>
      <ba><start_end>0.25,1</start_end><rect_ft>100,100</rect_ft></ba>
    </bone>
    <bone>
      <rect_ltwhxy>64,0,64,64,32,60</rect_ltwhxy>
      <ba><start_end_invisible>0,0.25</start_end_invisible></ba>
      <ba><start_end>0.25,0.625</start_end><rect_ft>150,90</rect_ft><rotate>-20,20</rotate></ba>
      <ba><start_end>0.625,1</start_end><rect_ft>150,90</rect_ft><rotate>20,-20</rotate></ba>
    </bone>
  </actor>
</stage>
""",
    "hug": """<stage>
  <id>1002</id>
  <name>hug</name>
  <pic_name>pic.png</pic_name>
  <media_name>sound.wav</media_name>
  <duration>2000</duration>
  <width_height>200,200</width_height>
  <src_scale>1,1</src_scale>
  <actor>
    <bone>
      <rect_src>0,0,64,64</rect_src>
      <ba><start_end>0,0.5</start_end><rect_from>84,84,116,116</rect_from><rect_to>52,52,148,148</rect_to></ba>
      <ba><start_end>0.5,1</start_end><rect_from>52,52,148,148</rect_from><rect_to>68,68,132,132</rect_to><alpha>255,0</alpha></ba>
    </bone>
    <bone>
      <rect_src>64,0,128,64</rect_src>
      <ba><start_end>0.25,1</start_end><rect_ft>40,40,160,40</rect_ft><rect_rotate>0,360</rect_rotate></ba>
    </bone>
  </actor>
</stage>
""",
}


def rose_sheet(x, y):
    # Left: a bloom of overlapping petals (darker towards the centre); right: a stem with two leaves.
    if x < 64:
        d = math.hypot(x - 32, y - 32)
        ang = math.atan2(y - 32, x - 32)
        edge = 24 + 3 * math.cos(5 * ang)
        if d > edge:
            return CLEAR
        ring = 0.5 + 0.5 * math.cos(d * 0.75 + 2 * ang)
        shade = 0.55 + 0.45 * (d / edge)
        return (int(200 * shade + 40 * ring), int(20 + 30 * ring), int(50 + 30 * ring), 255)
    sx, sy = x - 96, y
    if abs(sx + 0.06 * (sy - 32)) < 2.2 and 4 < sy < 62:
        return (40, 130, 50, 255)
    for cx, cy, tilt in ((-9, 34, 0.6), (9, 44, -0.6)):
        u = (sx - cx) * math.cos(tilt) + (sy - cy) * math.sin(tilt)
        v = -(sx - cx) * math.sin(tilt) + (sy - cy) * math.cos(tilt)
        if (u / 10) ** 2 + (v / 4.5) ** 2 <= 1:
            return (60, 160, 70, 255)
    return CLEAR


def heart_sheet(x, y):
    # Left: a large heart with a light; right: a small pink heart.
    if x < 64:
        if not heart(x, y, 32, 30, 24):
            return CLEAR
        light = math.hypot(x - 22, y - 20) < 6
        return (255, 170, 180, 255) if light else (220, 30, 60, 255)
    return (250, 120, 160, 255) if heart(x, y, 96, 30, 14) else CLEAR


def fireworks_sheet(x, y):
    # Left: a burst of twelve coloured rays with a white core; right: a rising spark with its tail.
    colours = [(255, 80, 80), (255, 200, 60), (90, 200, 255), (150, 255, 120)]
    if x < 64:
        d = math.hypot(x - 32, y - 32)
        if d < 4:
            return (255, 255, 240, 255)
        if d > 30:
            return CLEAR
        ang = (math.atan2(y - 32, x - 32) + 2 * math.pi) % (2 * math.pi)
        ray = round(ang / (2 * math.pi / 12)) % 12
        off = abs(ang - ray * 2 * math.pi / 12)
        off = min(off, 2 * math.pi - off)
        if off * d < 1.6 or (d > 24 and off * d < 3):
            r, g, b = colours[ray % 4]
            return (r, g, b, 255)
        return CLEAR
    sx, sy = x - 96, y
    if math.hypot(sx, sy - 12) < 5:
        return (255, 240, 180, 255)
    if abs(sx) < 1.5 * (1 - (sy - 12) / 50) and 12 < sy < 60:
        return (255, 180, 80, int(255 * (1 - (sy - 12) / 48)))
    return CLEAR


FESTIVE = {
    "rose": """<stage>
  <id>2001</id>
  <name>rose</name>
  <pic_name>pic.png</pic_name>
  <media_name>sound.wav</media_name>
  <duration>2400</duration>
  <width_height>320,480</width_height>
  <src_scale>2,2</src_scale>
  <actor>
    <bone>
      <rect_ltwhxy>64,0,64,64,32,62</rect_ltwhxy>
      <ba><start_end>0,0.3</start_end><rect_smft>1,0.1,1,1,160,420</rect_smft><alpha>0,255</alpha></ba>
      <ba><start_end>0.3,0.85</start_end><rect_smft>1,1,1,1.05,160,420</rect_smft></ba>
      <ba><start_end>0.85,1</start_end><rect_smft>1,1.05,1,1.05,160,420</rect_smft><alpha>255,0</alpha></ba>
    </bone>
    <bone>
      <rect_src>0,0,64,64</rect_src>
      <ba><start_end_invisible>0,0.25</start_end_invisible></ba>
      <ba><start_end>0.25,0.55</start_end><rect_smft>0.2,0.2,1.2,1.2,160,300</rect_smft><rotate>-90,0</rotate></ba>
      <ba><start_end>0.55,0.85</start_end><rect_smft>1.2,1.2,1.1,1.1,160,300</rect_smft><rotate>0,10</rotate></ba>
      <ba><start_end>0.85,1</start_end><rect_smft>1.1,1.1,1.1,1.1,160,300</rect_smft><alpha>255,0</alpha></ba>
    </bone>
  </actor>
</stage>
""",
    "heart": """<stage>
  <id>2002</id>
  <name>heart</name>
  <pic_name>pic.png</pic_name>
  <media_name>sound.wav</media_name>
  <duration>2000</duration>
  <width_height>320,480</width_height>
  <src_scale>2,2</src_scale>
  <actor>
    <bone>
      <rect_src>0,0,64,64</rect_src>
      <ba><start_end>0,0.2</start_end><rect_smft>0.3,0.3,1,1,160,240</rect_smft><alpha>0,255</alpha></ba>
      <ba><start_end>0.2,0.4</start_end><rect_smft>1,1,1.3,1.3,160,240</rect_smft></ba>
      <ba><start_end>0.4,0.6</start_end><rect_smft>1.3,1.3,1,1,160,240</rect_smft></ba>
      <ba><start_end>0.6,0.8</start_end><rect_smft>1,1,1.3,1.3,160,240</rect_smft></ba>
      <ba><start_end>0.8,1</start_end><rect_smft>1.3,1.3,1.6,1.6,160,240</rect_smft><alpha>255,0</alpha></ba>
    </bone>
  </actor>
  <actor>
    <bone>
      <rect_src>64,0,128,64</rect_src>
      <ba><start_end_invisible>0,0.2</start_end_invisible></ba>
      <ba><start_end>0.2,1</start_end><rect_ft>90,330,60,90</rect_ft><rotate>-20,15</rotate><alpha>255,0</alpha></ba>
    </bone>
    <bone>
      <rect_src>64,0,128,64</rect_src>
      <ba><start_end_invisible>0,0.35</start_end_invisible></ba>
      <ba><start_end>0.35,1</start_end><rect_ft>240,350,270,120</rect_ft><rotate>20,-15</rotate><alpha>255,0</alpha></ba>
    </bone>
  </actor>
</stage>
""",
    "fireworks": """<stage>
  <id>2003</id>
  <name>fireworks</name>
  <pic_name>pic.png</pic_name>
  <media_name>sound.wav</media_name>
  <duration>2500</duration>
  <width_height>320,480</width_height>
  <src_scale>2,2</src_scale>
  <actor>
%s  </actor>
</stage>
""" % "".join(
        "    <bone>\n      <rect_ltwhxy>64,0,64,64,32,12</rect_ltwhxy>\n"
        "      <ba><start_end>%.2f,%.2f</start_end><rect_ft>%d,470,%d,%d</rect_ft><rect_smft>0.6,0.6,0.4,0.4,%d,470,%d,%d</rect_smft></ba>\n"
        "      <ba><start_end_invisible>%.2f,1</start_end_invisible></ba>\n"
        "    </bone>\n"
        "    <bone>\n      <rect_src>0,0,64,64</rect_src>\n"
        "      <ba><start_end_invisible>0,%.2f</start_end_invisible></ba>\n"
        "      <ba><start_end>%.2f,1</start_end><rect_smft>0.1,0.1,1.8,1.8,%d,%d</rect_smft><rotate>0,40</rotate><alpha>255,0</alpha></ba>\n"
        "    </bone>\n" % (s0, s0 + 0.3, x, x, y, x, x, y, s0 + 0.3, s0 + 0.3, s0 + 0.3, x, y)
        for s0, x, y in ((0.0, 100, 150), (0.2, 230, 110), (0.35, 160, 230))),
}


def main():
    group = os.path.join(ROOT, "family")
    sheets = {"wave": (wave_sheet, [(784, 0, 0.3), (988, 0.15, 0.4)]),
              "hug": (hug_sheet, [(523, 0, 0.4), (659, 0.1, 0.4), (784, 0.2, 0.5)])}
    for code, (sheet, notes) in sheets.items():
        folder = os.path.join(group, code)
        os.makedirs(folder, exist_ok=True)
        png(os.path.join(folder, "pic.png"), 128, 64, sheet)
        png(os.path.join(folder, "logo.png"), 48, 48, logo_of(sheet))
        sound(os.path.join(folder, "sound.wav"), notes)
        with open(os.path.join(folder, "config.xml"), "w", encoding="utf-8") as f:
            f.write(CONFIGS[code])
    festive = os.path.join(ROOT, "festive")
    sheets = {"rose": (rose_sheet, [(659, 0, 0.5), (784, 0.3, 0.5), (1047, 0.6, 0.8)]),
              "heart": (heart_sheet, [(392, 0, 0.25), (392, 0.45, 0.25), (523, 0.9, 0.6)]),
              "fireworks": (fireworks_sheet, [(220, 0, 0.2), (1320, 0.75, 0.4), (1568, 1.25, 0.4), (1175, 1.6, 0.5)])}
    for code, (sheet, notes) in sheets.items():
        folder = os.path.join(festive, code)
        os.makedirs(folder, exist_ok=True)
        png(os.path.join(folder, "pic.png"), 128, 64, sheet)
        png(os.path.join(folder, "logo.png"), 48, 48, logo_of(sheet))
        sound(os.path.join(folder, "sound.wav"), notes)
        with open(os.path.join(folder, "config.xml"), "w", encoding="utf-8") as f:
            f.write(FESTIVE[code])
    groups = ('{"groups":[{"id":1,"groupName":"一家人","groupCode":"family","url":"","fileMd5":"",'
              '"sortOrder":1,"createAt":1700000000000,"updateAt":1700000000000,"status":1}]}')
    stickers = ('{"list":[{"groupCode":"family","surprises":['
                '{"id":1001,"name":"挥手","groupCode":"family","code":"wave","sortOrder":1,'
                '"createAt":1700000000000,"updateAt":1700000000000,"status":1},'
                '{"id":1002,"name":"抱抱","groupCode":"family","code":"hug","sortOrder":2,'
                '"createAt":1700000000000,"updateAt":1700000000000,"status":1}]}]}')
    with open(os.path.join(ROOT, "groups.txt"), "wb") as f:
        f.write(b"\xff\xfe" + groups.encode("utf-16-le"))
    with open(os.path.join(ROOT, "surprises.txt"), "wb") as f:
        f.write(b"\xfe\xff" + stickers.encode("utf-16-be"))


if __name__ == "__main__":
    main()
