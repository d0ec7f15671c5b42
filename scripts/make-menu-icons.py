#!/usr/bin/env python3
"""Writes the side menu's row icons into resources/images: menu_<name>.svg in the menu's icon grey and
menu_<name>_h.svg, the pressed form, in the bar tint. Both colours are the palette's roles (app/Common/OLStyle.h:
OLPalette::sideMenuIcon and barTint). 24-point grid, 2-point round strokes, as resources/images/README.md asks."""
import pathlib

NORMAL = "#D9D9D9"   # OLPalette::sideMenuIcon
PRESSED = "#FFA34C"  # OLPalette::barTint

# Each icon: stroked shapes (SVG elements without colour), and optional filled dots.
ICONS = {
    # A card with a portrait and two lines of text.
    "userinfo": ('<rect x="3" y="5" width="18" height="14" rx="3"/><circle cx="8.5" cy="10.5" r="2"/>'
                 '<path d="M5.5 16 C6 14.3 7 13.6 8.5 13.6 C10 13.6 11 14.3 11.5 16"/><path d="M14 10 H18 M14 14 H17"/>', ""),
    # A picture with a hill and the sun: what one has posted.
    "feed": ('<rect x="3" y="4" width="18" height="16" rx="3"/><path d="M3.5 17 L9 11.5 L13 15.5 L15.5 13 L20.5 17.5"/>', '<circle cx="16" cy="8.5" r="1.6"/>'),
    # A speech bubble with two lines.
    "board": ('<path d="M5 4 H19 A2 2 0 0 1 21 6 V15 A2 2 0 0 1 19 17 H11 L6.5 20.5 V17 H5 A2 2 0 0 1 3 15 V6 A2 2 0 0 1 5 4 Z"/>'
              '<path d="M7.5 9 H16.5 M7.5 12.5 H13"/>', ""),
    # An eye mask.
    "anonymous": ('<path d="M2.5 9 C2.5 7 4 6 6 6 C8.5 6 10 7.5 12 7.5 C14 7.5 15.5 6 18 6 C20 6 21.5 7 21.5 9 '
                  'C21.5 13.5 19.5 17 16.5 17 C14.5 17 13.5 15 12 15 C10.5 15 9.5 17 7.5 17 C4.5 17 2.5 13.5 2.5 9 Z"/>'
                  '<path d="M6 11 C6.8 10.2 8.2 10.2 9 11 M15 11 C15.8 10.2 17.2 10.2 18 11"/>', ""),
    # Three people, the middle one in front.
    "groups": ('<circle cx="12" cy="8" r="3"/><path d="M6.5 20 C6.5 16.5 9 14.5 12 14.5 C15 14.5 17.5 16.5 17.5 20"/>'
               '<path d="M6.5 11.5 A2.3 2.3 0 1 1 7 6.8 M2.5 17.5 C2.5 15 3.8 13.5 5.8 13.2"/>'
               '<path d="M17.5 11.5 A2.3 2.3 0 1 0 17 6.8 M21.5 17.5 C21.5 15 20.2 13.5 18.2 13.2"/>', ""),
    # A house with a heart in it.
    "family": ('<path d="M3.5 11 L12 4 L20.5 11"/><path d="M5.5 9.5 V19.5 H18.5 V9.5"/>'
               '<path d="M12 17 C9.5 15.3 8.8 14.2 8.8 13.1 C8.8 12.1 9.6 11.4 10.5 11.4 C11.2 11.4 11.7 11.8 12 12.3 '
               'C12.3 11.8 12.8 11.4 13.5 11.4 C14.4 11.4 15.2 12.1 15.2 13.1 C15.2 14.2 14.5 15.3 12 17 Z"/>', ""),
    # A television on its foot, with two antennas.
    "tv": ('<rect x="3" y="7" width="18" height="12" rx="2.5"/><path d="M8.5 3 L12 6.5 L15.5 3"/><path d="M9 21 H15"/>', ""),
    # A gear: eight teeth around a ring.
    "settings": ('<circle cx="12" cy="12" r="3"/>'
                 '<path d="M12 2.8 V5.2 M12 18.8 V21.2 M2.8 12 H5.2 M18.8 12 H21.2 M5.5 5.5 L7.2 7.2 M16.8 16.8 L18.5 18.5 '
                 'M5.5 18.5 L7.2 16.8 M16.8 7.2 L18.5 5.5"/><circle cx="12" cy="12" r="6.8"/>', ""),
    # A person with a plus beside them.
    "invite": ('<circle cx="9.5" cy="8" r="3.5"/><path d="M3 20 C3 16 5.8 13.5 9.5 13.5 C13.2 13.5 16 16 16 20"/>'
               '<path d="M19 8 V14 M16 11 H22"/>', ""),
    # An information mark in a circle.
    "about": ('<circle cx="12" cy="12" r="9"/><path d="M12 11 V16.5"/>', '<circle cx="12" cy="7.8" r="1.3"/>'),
    # A coin with a star: the member points.
    "points": ('<circle cx="12" cy="12" r="9"/>'
               '<path d="M12 7 L13.5 10.2 L17 10.6 L14.4 12.9 L15.1 16.4 L12 14.6 L8.9 16.4 L9.6 12.9 L7 10.6 L10.5 10.2 Z"/>', ""),
}

HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n'
        '<!-- Drawn for this project; style and palette roles in README.md of this folder. -->\n')


def icon(strokes, dots, colour):
    body = (f'<g fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">'
            f'{strokes}</g>')
    if dots:
        body += f'<g fill="{colour}">{dots}</g>'
    return HEAD + body + "\n</svg>\n"


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "resources" / "images"
    for name, (strokes, dots) in ICONS.items():
        (folder / f"menu_{name}.svg").write_text(icon(strokes, dots, NORMAL))
        (folder / f"menu_{name}_h.svg").write_text(icon(strokes, dots, PRESSED))


if __name__ == "__main__":
    main()
