#!/usr/bin/env python3
"""Draws the wizard page's GIF artwork into page/gifs/.

Sixteen images: the page background (mainframe), the logo, the normal and
large button faces, the animated waiting clock, the seven desktop-shortcut
pictures shown on the finish screen and the four small help/support buttons.
Everything is drawn from scratch in the Kelmora blues (#99b2df, #6e8abd,
#4a78c2); shapes are drawn at four times the size and shrunk for smooth edges,
text is rendered at its final size so it stays crisp.

The output is the same on every run. Run it from anywhere with Debian's Python:

    /usr/bin/python3 scripts/make_gifs.py

It needs python3-pil and fonts-noto-cjk.
"""
import math
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

OUT = Path(__file__).resolve().parent.parent / "page" / "gifs"
FONT_DIR = Path("/usr/share/fonts/opentype/noto")
SS = 4  # supersampling factor for shapes

WHITE = (255, 255, 255)
LIGHT = (0x99, 0xB2, 0xDF)
MID = (0x6E, 0x8A, 0xBD)
ACCENT = (0x4A, 0x78, 0xC2)
NAVY = (0x24, 0x44, 0x7C)
INK = (0x1C, 0x1C, 0x1C)
HEADER_TOP = (0xC8, 0xD7, 0xEF)
HEADER_BOTTOM = (0xEC, 0xF1, 0xFA)
HEADER_HEIGHT = 75


# ---------------------------------------------------------------- helpers

def font(size, bold=True):
    name = "NotoSansCJK-Bold.ttc" if bold else "NotoSansCJK-Regular.ttc"
    return ImageFont.truetype(str(FONT_DIR / name), size, index=0)  # index 0 = JP


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def rgba(color, alpha=255):
    return tuple(color[:3]) + (alpha,)


def vgradient(size, top, bottom, y0=0, y1=None):
    """An RGBA image whose rows fade from `top` at y0 to `bottom` at y1."""
    w, h = size
    y1 = h - 1 if y1 is None else y1
    span = max(y1 - y0, 1)
    column = Image.new("RGBA", (1, h))
    column.putdata([rgba(mix(top, bottom, (y - y0) / span)) for y in range(h)])
    return column.resize((w, h), Image.NEAREST)


def paint(img, mask, fill):
    """Composites `fill` (a colour or an RGBA image) onto img through mask."""
    if isinstance(fill, Image.Image):
        layer = fill.copy()
    else:
        layer = Image.new("RGBA", img.size, rgba(fill))
    layer.putalpha(ImageChops.multiply(layer.getchannel("A"), mask))
    img.alpha_composite(layer)


def text_size(text, fnt):
    x0, y0, x1, y1 = fnt.getbbox(text)
    return x1 - x0, y1 - y0


def draw_text(img, xy, text, fnt, color, alpha=255):
    """Draws text with its ink box's top-left corner at xy."""
    x0, y0, _, _ = fnt.getbbox(text)
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).text((xy[0] - x0, xy[1] - y0), text, font=fnt, fill=alpha)
    paint(img, mask, color)


def draw_text_centered(img, box, text, fnt, color):
    w, h = text_size(text, fnt)
    bx0, by0, bx1, by1 = box
    x = bx0 + (bx1 - bx0 - w) / 2
    y = by0 + (by1 - by0 - h) / 2
    draw_text(img, (round(x), round(y)), text, fnt, color)


class Sketch:
    """A transparent RGBA surface drawn at SS times the size and shrunk at the end.

    Coordinates passed in are in final pixels (floats are fine)."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))

    @staticmethod
    def sc(*values):
        return [v * SS for v in values]

    def mask(self):
        return Image.new("L", self.img.size, 0)

    def paint(self, mask, fill):
        paint(self.img, mask, fill)

    def vgrad(self, top, bottom, y0, y1):
        return vgradient(self.img.size, top, bottom, y0 * SS, y1 * SS)

    def rounded(self, box, radius, fill):
        m = self.mask()
        ImageDraw.Draw(m).rounded_rectangle(self.sc(*box), radius=radius * SS, fill=255)
        self.paint(m, fill)
        return m

    def rounded_outline(self, box, radius, color, width=1.0):
        # Drawn as the difference of two filled shapes so the stroke sits inside the box.
        outer = self.mask()
        ImageDraw.Draw(outer).rounded_rectangle(self.sc(*box), radius=radius * SS, fill=255)
        inner = self.mask()
        x0, y0, x1, y1 = box
        ImageDraw.Draw(inner).rounded_rectangle(
            self.sc(x0 + width, y0 + width, x1 - width, y1 - width),
            radius=max(radius - width, 0) * SS, fill=255)
        self.paint(ImageChops.subtract(outer, inner), color)

    def ellipse(self, box, fill):
        m = self.mask()
        ImageDraw.Draw(m).ellipse(self.sc(*box), fill=255)
        self.paint(m, fill)
        return m

    def polygon(self, points, fill):
        m = self.mask()
        ImageDraw.Draw(m).polygon([v * SS for p in points for v in p], fill=255)
        self.paint(m, fill)

    def line(self, points, color, width):
        m = self.mask()
        d = ImageDraw.Draw(m)
        pts = [v * SS for p in points for v in p]
        d.line(pts, fill=255, width=round(width * SS), joint="curve")
        r = width * SS / 2
        for x, y in (points[0], points[-1]):  # round caps
            d.ellipse((x * SS - r, y * SS - r, x * SS + r, y * SS + r), fill=255)
        self.paint(m, color)

    def arc(self, center, radius, start, end, color, width):
        cx, cy = center
        m = self.mask()
        ImageDraw.Draw(m).arc(self.sc(cx - radius, cy - radius, cx + radius, cy + radius),
                              start, end, fill=255, width=round(width * SS))
        self.paint(m, color)

    def arc_arrow(self, center, radius, start, end, color, width, head):
        """An arc running clockwise from `start` to `end` degrees, with a head at the end."""
        self.arc(center, radius, start, end, color, width)
        a = math.radians(end)
        cx, cy = center
        px, py = cx + radius * math.cos(a), cy + radius * math.sin(a)
        tx, ty = -math.sin(a), math.cos(a)  # direction of travel
        nx, ny = math.cos(a), math.sin(a)   # outward
        self.polygon([(px + tx * head, py + ty * head),
                      (px + nx * head * 0.75 - tx * head * 0.15, py + ny * head * 0.75 - ty * head * 0.15),
                      (px - nx * head * 0.75 - tx * head * 0.15, py - ny * head * 0.75 - ty * head * 0.15)],
                     color)

    def result(self):
        return self.img.resize((self.w, self.h), Image.BOX)


def drop_shadow(layer, offset=(1, 2), blur=2.0, opacity=0.35, color=(30, 50, 90)):
    """A soft shadow layer (same size as `layer`) cast by its opaque parts."""
    alpha = layer.getchannel("A").point(lambda a: round(a * opacity))
    alpha = ImageChops.offset(alpha, *offset).filter(ImageFilter.GaussianBlur(blur))
    shadow = Image.new("RGBA", layer.size, rgba(color, 0))
    shadow.putalpha(alpha)
    return shadow


def envelope(sk, box, body=(WHITE, (0xE4, 0xEC, 0xF8)), line=NAVY, width=1.4,
             flap=(0xD6, 0xE2, 0xF5), fold=(0xB8, 0xC9, 0xE6)):
    """A closed envelope seen from the back: body, bottom folds and the top flap."""
    x0, y0, x1, y1 = box
    mid = (x0 + x1) / 2
    radius = max((x1 - x0) * 0.06, 1)
    sk.rounded(box, radius, sk.vgrad(body[0], body[1], y0, y1))
    inset = width * 0.9
    tip = y0 + (y1 - y0) * 0.56
    if fold:
        sk.line([(x0 + inset, y1 - inset), (mid, y0 + (y1 - y0) * 0.48), (x1 - inset, y1 - inset)],
                fold, width * 0.75)
    sk.polygon([(x0 + inset, y0 + inset), (x1 - inset, y0 + inset), (mid, tip)], flap)
    sk.line([(x0 + inset, y0 + inset), (mid, tip), (x1 - inset, y0 + inset)], line, width)
    sk.rounded_outline(box, radius, line, width)


def palette_for(img, colors, keep=(WHITE,)):
    """A median-cut palette for `img` plus the `keep` colours exactly, so the
    page white never turns into a near-white."""
    base = img.quantize(colors=colors - len(keep), method=Image.Quantize.MEDIANCUT,
                        dither=Image.Dither.NONE)
    flat = base.getpalette()[:(colors - len(keep)) * 3]
    return [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)] + list(keep)


def to_indexed(rgb, palette):
    """Maps every pixel to its nearest palette entry. Done by hand because
    Pillow's own lookup is approximate and can swap white for a near-white."""
    nearest = {}
    for _, c in rgb.getcolors(rgb.width * rgb.height):
        nearest[c] = min(range(len(palette)),
                         key=lambda i: sum((a - b) ** 2 for a, b in zip(c, palette[i])))
    out = Image.new("P", rgb.size)
    out.putpalette([v for c in palette for v in c])
    out.putdata([nearest[c] for c in rgb.getdata()])
    return out


def save_gif(img, name, transparent=None):
    """Writes an RGB(A) image as a GIF with an exact palette when it fits in one.

    `transparent` is an optional L mask; pixels where it is non-zero become the
    transparent colour."""
    rgb = img.convert("RGB")
    slots = 255 if transparent is not None else 256
    colors = rgb.getcolors(slots)
    palette = sorted(c for _, c in colors) if colors else palette_for(rgb, slots)
    out = to_indexed(rgb, palette)
    params = {}
    if transparent is not None:
        hole = len(palette)  # an extra slot after the real colours
        out.putpalette([v for c in palette + [WHITE] for v in c])
        out.paste(Image.new("P", out.size, hole), mask=transparent.point(lambda a: 255 if a else 0))
        params["transparency"] = hole
    out.save(OUT / name, optimize=False, **params)


# ---------------------------------------------------------------- page background and logo

def draw_mainframe():
    """The whole-page background: header band, white content area, footer band."""
    w, h = 600, 420
    img = Image.new("RGBA", (w, h), rgba(WHITE))
    img.paste(vgradient((w, HEADER_HEIGHT), HEADER_TOP, HEADER_BOTTOM), (0, 0))

    # Two soft ribbons sweeping through the right half of the header.
    sk = Sketch(w, HEADER_HEIGHT)
    for cx, cy, r, colour, alpha in ((520, 250, 215, WHITE, 120), (600, 260, 230, WHITE, 90),
                                     (470, 300, 240, LIGHT, 70)):
        ring = sk.mask()
        d = ImageDraw.Draw(ring)
        d.ellipse(sk.sc(cx - r, cy - r, cx + r, cy + r), fill=alpha)
        d.ellipse(sk.sc(cx - r + 16, cy - r + 9, cx + r - 16, cy + r + 9), fill=0)
        fade = Image.linear_gradient("L").rotate(90).resize(ring.size)  # strong on the right
        sk.paint(ImageChops.multiply(ring, fade), colour)
    img.alpha_composite(sk.result())

    # The header's lower edge: a crisp rule and a short fade into the white page.
    d = ImageDraw.Draw(img)
    d.line((0, HEADER_HEIGHT, w, HEADER_HEIGHT), fill=rgba(LIGHT))
    for i, c in enumerate([(0xDD, 0xE6, 0xF5), (0xEE, 0xF3, 0xFA), (0xF8, 0xFA, 0xFD)]):
        d.line((0, HEADER_HEIGHT + 1 + i, w, HEADER_HEIGHT + 1 + i), fill=rgba(c))

    # Footer band holding the page number.
    top = 372
    img.paste(vgradient((w, h - top), (0xF4, 0xF7, 0xFC), (0xDE, 0xE7, 0xF5)), (0, top))
    d.line((0, top, w, top), fill=rgba(LIGHT))
    d.line((0, top + 1, w, top + 1), fill=rgba(WHITE))
    small = font(11)
    tw, th = text_size("Kelmora", small)
    draw_text(img, (w - 18 - tw, h - 16 - th), "Kelmora", small, MID)
    return img.convert("RGB")


def draw_logo(background):
    """Mail mark plus the product name; background is the mainframe so edges blend."""
    w, h = 300, 70
    art = Image.new("RGBA", (w, h), (0, 0, 0, 0))

    sk = Sketch(w, h)
    tile = (14, 12, 60, 58)
    sk.rounded(tile, 11, sk.vgrad((0x63, 0x92, 0xDC), (0x2C, 0x5B, 0xA8), tile[1], tile[3]))
    gloss = sk.mask()
    ImageDraw.Draw(gloss).rounded_rectangle(sk.sc(15, 13, 59, 36), radius=10 * SS, fill=60)
    sk.paint(gloss, WHITE)
    envelope(sk, (22.5, 24, 51.5, 45), body=(WHITE, (0xE8, 0xEF, 0xFA)), line=(0x2C, 0x5B, 0xA8),
             width=1.3, flap=(0xDC, 0xE6, 0xF7), fold=(0xBF, 0xCF, 0xEA))
    mark = sk.result()
    art.alpha_composite(drop_shadow(mark, offset=(0, 1), blur=1.5, opacity=0.3))
    art.alpha_composite(mark)

    draw_text(art, (72, 13), "ケルモラ", font(29), NAVY)
    draw_text(art, (73, 47), "Kelmora mail setup", font(11), ACCENT)

    # Faint halos are dropped so the untouched header shows through exactly.
    alpha = art.getchannel("A").point(lambda a: 0 if a < 10 else 255)
    img = background.convert("RGBA").crop((0, 0, w, h))
    img.alpha_composite(art)
    return img, ImageChops.invert(alpha)


# ---------------------------------------------------------------- buttons

def draw_button(size, radius, top, bottom, border, gloss=70):
    """A rounded gradient button face on the white page."""
    w, h = size
    img = Image.new("RGBA", size, rgba(WHITE))
    sk = Sketch(w, h)
    sk.rounded((0, 0, w, h), radius, border)
    sk.rounded((1, 1, w - 1, h - 1), radius - 1, sk.vgrad(top, bottom, 1, h - 1))
    shine = sk.mask()
    ImageDraw.Draw(shine).rounded_rectangle(sk.sc(1, 1, w - 1, h * 0.55), radius=(radius - 1) * SS,
                                            fill=255)
    fade = vgradient(sk.img.size, (gloss,) * 3, (0, 0, 0), 0, round(h * 0.55 * SS)).getchannel("R")
    sk.paint(ImageChops.multiply(shine, fade), WHITE)
    sk.line([(radius, 1.5), (w - radius, 1.5)], rgba(WHITE), 0.8)
    img.alpha_composite(sk.result())
    return img


def draw_button_normal():
    return draw_button((103, 29), 4, (0x5E, 0x8A, 0xD0), (0x2E, 0x5A, 0xA3), (0x2A, 0x4E, 0x8E))


def draw_button_large():
    img = draw_button((118, 42), 5, (0x4B, 0x80, 0xD8), (0x1C, 0x4B, 0x9B), (0x18, 0x3F, 0x80),
                      gloss=80)
    # A warm rule along the bottom marks the main action.
    sk = Sketch(118, 42)
    m = sk.mask()
    ImageDraw.Draw(m).rounded_rectangle(sk.sc(1, 1, 117, 41), radius=4 * SS, fill=255)
    band = sk.mask()
    ImageDraw.Draw(band).rectangle(sk.sc(1, 38.5, 117, 41), fill=255)
    sk.paint(ImageChops.multiply(m, band), (0xF2, 0xA2, 0x3A))
    img.alpha_composite(sk.result())
    return img


def draw_small_button(size, label, glyph):
    """A light button with a round blue badge and a short label.

    `glyph` is either a character for the badge or a function drawing into it."""
    w, h = size
    img = Image.new("RGBA", size, rgba(WHITE))
    sk = Sketch(w, h)
    sk.rounded((0, 0, w, h), 3, LIGHT)
    sk.rounded((1, 1, w - 1, h - 1), 2, sk.vgrad((0xFA, 0xFC, 0xFF), (0xDB, 0xE6, 0xF7), 1, h - 1))
    sk.ellipse((3, 3, 16, 16), sk.vgrad((0x6A, 0x96, 0xDB), (0x33, 0x62, 0xAF), 3, 16))
    if callable(glyph):
        glyph(sk, 9.5, 9.5)
    img.alpha_composite(sk.result())
    if not callable(glyph):
        draw_text_centered(img, (3, 3, 17, 17), glyph, font(10), WHITE)
    draw_text_centered(img, (18, 0, w - 3, h), label, font(11), NAVY)
    return img


def glyph_envelope(sk, cx, cy):
    envelope(sk, (cx - 4.2, cy - 3, cx + 4.2, cy + 3), body=(WHITE, WHITE), line=(0x2C, 0x5B, 0xA8),
             width=0.7, flap=WHITE, fold=None)


def glyph_remote(sk, cx, cy):
    # A small screen with a stand: remote help on your desktop.
    sk.rounded((cx - 4.3, cy - 3.8, cx + 4.3, cy + 2), 0.8, WHITE)
    sk.rounded((cx - 3.3, cy - 2.8, cx + 3.3, cy + 1), 0.3, (0x3F, 0x70, 0xBE))
    sk.polygon([(cx - 1, cy + 2), (cx + 1, cy + 2), (cx + 1.6, cy + 3.6), (cx - 1.6, cy + 3.6)], WHITE)
    sk.line([(cx - 1.8, cy - 0.1), (cx + 1.6, cy - 1.9)], WHITE, 0.7)


# ---------------------------------------------------------------- waiting clock

def clock_frames(count=16):
    """One turn of the clock hand, one frame per sixteenth."""
    frames = []
    for i in range(count):
        angle = i * 360 / count
        img = Image.new("RGBA", (31, 31), rgba(WHITE))
        sk = Sketch(31, 31)
        c = 15.5
        sk.ellipse((c - 14.5, c - 14.5, c + 14.5, c + 14.5),
                   sk.vgrad((0x6C, 0x97, 0xDA), (0x2E, 0x5C, 0xA8), 1, 30))
        sk.ellipse((c - 12.3, c - 12.3, c + 12.3, c + 12.3),
                   sk.vgrad((0xEE, 0xF3, 0xFB), WHITE, 3, 28))
        # The swept area trails the hand and fades out over a quarter turn.
        for step in range(8):
            sweep = sk.mask()
            a1 = angle - 90 - step * 11.25
            ImageDraw.Draw(sweep).pieslice(sk.sc(c - 11.3, c - 11.3, c + 11.3, c + 11.3),
                                           a1 - 11.25, a1, fill=round(190 * (1 - step / 8)))
            sk.paint(sweep, LIGHT)
        for tick in range(12):
            a = math.radians(tick * 30)
            major = tick % 3 == 0
            r0 = 8.6 if major else 9.6
            sk.line([(c + r0 * math.sin(a), c - r0 * math.cos(a)),
                     (c + 10.8 * math.sin(a), c - 10.8 * math.cos(a))],
                    MID if major else LIGHT, 1.5 if major else 1.0)
        a = math.radians(angle)
        sk.line([(c - 2 * math.sin(a), c + 2 * math.cos(a)),
                 (c + 9.5 * math.sin(a), c - 9.5 * math.cos(a))], NAVY, 1.8)
        sk.ellipse((c - 2.1, c - 2.1, c + 2.1, c + 2.1), NAVY)
        sk.ellipse((c - 0.8, c - 0.8, c + 0.8, c + 0.8), WHITE)
        img.alpha_composite(sk.result())
        frames.append(img.convert("RGB"))
    return frames


def save_clock(frames, name, duration=90):
    # One shared palette for all frames, built from the frames side by side.
    strip = Image.new("RGB", (31 * len(frames), 31))
    for i, f in enumerate(frames):
        strip.paste(f, (31 * i, 0))
    palette = palette_for(strip, 256)
    indexed = [to_indexed(f, palette) for f in frames]
    indexed[0].save(OUT / name, save_all=True, append_images=indexed[1:], duration=duration,
                    loop=0, disposal=1, optimize=False)


# ---------------------------------------------------------------- desktop shortcut pictures

def icon_sheet(art, caption):
    """A 96x96 icon picture with a desktop-style caption under it, on white."""
    w, h = 128, 187
    img = Image.new("RGBA", (w, h), rgba(WHITE))
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    top = 32
    layer.paste(art, (16, top))
    img.alpha_composite(drop_shadow(layer, offset=(2, 3), blur=2.5, opacity=0.3))
    img.alpha_composite(layer)
    img.alpha_composite(shortcut_badge(), (16 + 2, top + 68))
    fnt = font(12, bold=False)
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).text((w / 2, top + 96 + 20), caption, font=fnt, fill=255, anchor="ms")
    paint(img, mask, INK)
    return img


def shortcut_badge():
    """The little curved arrow that marks a shortcut."""
    sk = Sketch(26, 26)
    sk.rounded((1, 1, 25, 25), 3, (0x8E, 0x9E, 0xBA))
    sk.rounded((2, 2, 24, 24), 2, WHITE)
    sk.arc((20, 21), 12, 188, 262, (0x2C, 0x5B, 0xA8), 2.6)
    sk.polygon([(20.8, 4.2), (14.4, 5.2), (18.9, 12.2)], (0x2C, 0x5B, 0xA8))
    return sk.result()


def art_express():
    sk = Sketch(96, 96)
    envelope(sk, (18, 30, 78, 70), body=(WHITE, (0xD8, 0xE5, 0xF7)), line=(0x2A, 0x5A, 0xA8),
             width=2.2, flap=(0xC6, 0xD8, 0xF3), fold=(0xA9, 0xC0, 0xE6))
    sk.arc_arrow((48, 50), 40, 200, 318, (0x2F, 0x72, 0xD6), 5, 7)   # send, over the top
    sk.arc_arrow((48, 50), 40, 20, 138, (0x34, 0xA0, 0x5C), 5, 7)    # receive, underneath
    return sk.result()


def art_windows_mail():
    sk = Sketch(96, 96)
    # The swoosh: a crescent cut from two ellipses, green fading into blue.
    outer = sk.mask()
    ImageDraw.Draw(outer).ellipse(sk.sc(2, 8, 94, 86), fill=255)
    inner = sk.mask()
    ImageDraw.Draw(inner).ellipse(sk.sc(10, 0, 98, 76), fill=255)
    crescent = ImageChops.subtract(outer, inner)
    ramp = Image.linear_gradient("L").rotate(90).resize(sk.img.size)
    colour = Image.composite(Image.new("RGBA", sk.img.size, rgba((0x2E, 0x86, 0xDE))),
                             Image.new("RGBA", sk.img.size, rgba((0x4C, 0xB8, 0x5C))), ramp)
    sk.paint(crescent, colour)
    envelope(sk, (20, 24, 80, 64), body=(WHITE, (0xE2, 0xEC, 0xF8)), line=(0x2A, 0x5A, 0xA8),
             width=2.2, flap=(0xD2, 0xE1, 0xF5), fold=(0xB0, 0xC6, 0xE8))
    # The tail of the swoosh passes in front of the envelope's lower right corner.
    front = sk.mask()
    ImageDraw.Draw(front).pieslice(sk.sc(2, 8, 94, 86), 10, 60, fill=255)
    sk.paint(ImageChops.multiply(front, crescent), colour)
    return sk.result()


def art_outlook(accent, deep):
    sk = Sketch(96, 96)
    tile = (8, 10, 62, 70)
    sk.rounded(tile, 6, (0x8E, 0x9E, 0xBA))
    sk.rounded((9, 11, 61, 69), 5, sk.vgrad(WHITE, (0xEE, 0xF2, 0xF9), 11, 69))
    head = sk.mask()
    ImageDraw.Draw(head).rounded_rectangle(sk.sc(9, 11, 61, 69), radius=5 * SS, fill=255)
    strip = sk.mask()
    ImageDraw.Draw(strip).rectangle(sk.sc(9, 11, 61, 25), fill=255)
    sk.paint(ImageChops.multiply(head, strip), sk.vgrad(accent, deep, 11, 25))
    for x in (20, 50):  # binder rings
        sk.rounded((x - 1.6, 6, x + 1.6, 16), 1.6, (0x55, 0x63, 0x7C))
    for row in range(4):
        for col in range(5):
            x, y = 14 + col * 9.4, 30 + row * 9
            fill = accent if (row, col) == (1, 2) else (0xCC, 0xD7, 0xEA)
            sk.rounded((x, y, x + 6.4, y + 6), 1, fill)
    envelope(sk, (30, 46, 88, 86), body=(WHITE, (0xE2, 0xEA, 0xF6)), line=(0x2A, 0x4F, 0x90),
             width=2.2, flap=mix(accent, WHITE, 0.55), fold=(0xB4, 0xC4, 0xE0))
    return sk.result()


def art_thunderbird():
    """Our own picture for Thunderbird: an envelope before a round blue sky with a wing."""
    sk = Sketch(96, 96)
    sk.ellipse((6, 6, 90, 90), sk.vgrad((0x5A, 0x9A, 0xE8), (0x1E, 0x4E, 0x9E), 6, 90))
    # The wing: three feathers sweeping up and back over the envelope.
    for i, (reach, lift) in enumerate(((80, 16), (72, 22), (62, 30))):
        shade = mix((0xFF, 0xFF, 0xFF), (0xB8, 0xD2, 0xF4), i / 2)
        sk.polygon([(20, 54), (reach, lift), (reach - 10, lift + 14), (28, 60)], shade)
    envelope(sk, (24, 46, 82, 84), body=(WHITE, (0xE2, 0xEC, 0xF8)), line=(0x1E, 0x4E, 0x9E),
             width=2.2, flap=(0xCF, 0xDF, 0xF5), fold=(0xAC, 0xC2, 0xE6))
    return sk.result()


def art_evolution():
    """Our own picture for Evolution: an envelope before a calendar page, mail and diary."""
    sk = Sketch(96, 96)
    page = (14, 10, 70, 66)
    sk.rounded(page, 5, (0x7A, 0x8C, 0xA8))
    sk.rounded((15, 11, 69, 65), 4, sk.vgrad(WHITE, (0xEE, 0xF3, 0xF8), 11, 65))
    head = sk.mask()
    ImageDraw.Draw(head).rounded_rectangle(sk.sc(15, 11, 69, 65), radius=4 * SS, fill=255)
    strip = sk.mask()
    ImageDraw.Draw(strip).rectangle(sk.sc(15, 11, 69, 24), fill=255)
    sk.paint(ImageChops.multiply(head, strip), sk.vgrad((0x3F, 0xB0, 0x8F), (0x1F, 0x86, 0x6A), 11, 24))
    for row in range(3):
        for col in range(5):
            x, y = 19 + col * 9.6, 29 + row * 9
            fill = (0x3F, 0xB0, 0x8F) if (row, col) == (0, 3) else (0xC9, 0xD6, 0xE6)
            sk.rounded((x, y, x + 6.6, y + 6), 1, fill)
    envelope(sk, (32, 44, 88, 84), body=(WHITE, (0xE2, 0xEC, 0xF6)), line=(0x1F, 0x5E, 0x86),
             width=2.2, flap=(0xCD, 0xE9, 0xE0), fold=(0xAE, 0xC6, 0xDA))
    return sk.result()


def art_sylpheed():
    """Our own picture for Sylpheed: an envelope before a green rounded square, light and quick."""
    sk = Sketch(96, 96)
    sk.rounded((8, 8, 88, 88), 14, sk.vgrad((0x7C, 0xC8, 0x5A), (0x3C, 0x8A, 0x2E), 8, 88))
    for i, (x, y) in enumerate(((22, 24), (34, 18), (48, 14))):
        sk.ellipse((x, y, x + 8, y + 8), mix((0xFF, 0xFF, 0xFF), (0xD8, 0xF0, 0xC8), i / 2))
    envelope(sk, (20, 38, 80, 78), body=(WHITE, (0xE8, 0xF4, 0xE0)), line=(0x2E, 0x6A, 0x22),
             width=2.2, flap=(0xD8, 0xEE, 0xCC), fold=(0xB4, 0xD6, 0xA4))
    return sk.result()


def art_claws_mail():
    """Our own picture for Claws Mail: an envelope before an orange round shield."""
    sk = Sketch(96, 96)
    sk.ellipse((6, 6, 90, 90), sk.vgrad((0xF6, 0xA8, 0x4C), (0xC8, 0x62, 0x16), 6, 90))
    for i in range(3):
        x = 30 + i * 14
        sk.polygon([(x, 14), (x + 6, 14), (x + 2, 34), (x - 2, 34)], (0xFF, 0xF0, 0xDC))
    envelope(sk, (20, 40, 80, 80), body=(WHITE, (0xF8, 0xEC, 0xE0)), line=(0x8A, 0x3E, 0x0C),
             width=2.2, flap=(0xF4, 0xDE, 0xC8), fold=(0xE0, 0xC0, 0xA0))
    return sk.result()


# ---------------------------------------------------------------- main

def main():
    OUT.mkdir(parents=True, exist_ok=True)

    mainframe = draw_mainframe()
    save_gif(mainframe, "mainframe.gif")
    logo, holes = draw_logo(mainframe)
    save_gif(logo, "logo.gif", transparent=holes)

    save_gif(draw_button_normal(), "button.gif")
    save_gif(draw_button_large(), "buttonl.gif")
    save_clock(clock_frames(), "clock.gif")

    save_gif(icon_sheet(art_express(), "Outlook Express"), "icon_oe.gif")
    save_gif(icon_sheet(art_windows_mail(), "Windowsメール"), "icon_wm.gif")
    save_gif(icon_sheet(art_outlook((0xF4, 0xC4, 0x36), (0xD9, 0x9A, 0x12)), "Outlook 2002"),
             "icon_ol10.gif")
    save_gif(icon_sheet(art_outlook((0xF3, 0x93, 0x3E), (0xD4, 0x66, 0x1C)), "Outlook 2003"),
             "icon_ol11.gif")
    save_gif(icon_sheet(art_outlook((0x5A, 0x90, 0xE0), (0x2A, 0x5D, 0xB0)), "Outlook 2007"),
             "icon_ol12.gif")
    save_gif(icon_sheet(art_thunderbird(), "Thunderbird"), "icon_tb.gif")
    save_gif(icon_sheet(art_evolution(), "Evolution"), "icon_ev.gif")
    save_gif(icon_sheet(art_sylpheed(), "Sylpheed"), "icon_sy.gif")
    save_gif(icon_sheet(art_claws_mail(), "Claws Mail"), "icon_cm.gif")

    save_gif(draw_small_button((143, 19), "POP/IMAPとは？", "?"), "help_popimap.gif")
    save_gif(draw_small_button((143, 19), "遠隔サポート Vantrel", glyph_remote), "vantrel.gif")
    save_gif(draw_small_button((143, 19), "お問い合わせ", glyph_envelope), "help_contact.gif")
    save_gif(draw_small_button((122, 19), "ヘルプ", "?"), "help.gif")

    keep = OUT / ".keep"
    if keep.exists():
        keep.unlink()
    for path in sorted(OUT.glob("*.gif")):
        print(path.relative_to(OUT.parent.parent))


if __name__ == "__main__":
    main()
