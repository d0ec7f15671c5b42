#!/usr/bin/env python3
"""Draws the chat screen's pictures as SVG into resources/images: bubbles, voice waves, call record icons, share
placeholders, the failed mark, the input bar's buttons, the recording overlay's microphone and level marks, the
header buttons, the answer button's waiting frames, the message box's accept button and unread mark, and the
anonymous chat tip's picture. Our own simple shapes in the application's palette."""
import math
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "images")
ORANGE = "#FE9A3F"
BROWN = "#4E4138"
GREY = "#9C918A"


def write(name, w, h, body):
    with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">{body}</svg>\n')


def bubble(name, fill, stroke, right):
    # 40 x 34 with a tail at 18 points from the top on the portrait's side.
    x0 = 0 if right else 6
    tail = (f'<path d="M34 12 L40 17 L34 20 Z" fill="{fill}" stroke="{stroke}" stroke-width="0.5"/>' if right
            else f'<path d="M6 12 L0 17 L6 20 Z" fill="{fill}" stroke="{stroke}" stroke-width="0.5"/>')
    write(name, 40, 34, f'<rect x="{x0 + 0.25}" y="0.25" width="33.5" height="33.5" rx="6" fill="{fill}" '
                        f'stroke="{stroke}" stroke-width="0.5"/>{tail}')


def waves(name, count, right, colour):
    arcs = []
    for i in range(count):
        r = 3 + i * 4
        if right:
            arcs.append(f'<path d="M{12 - r * 0.7:.1f} {8 - r * 0.7:.1f} A{r} {r} 0 0 1 {12 - r * 0.7:.1f} {8 + r * 0.7:.1f}" '
                        f'fill="none" stroke="{colour}" stroke-width="1.6" transform="translate(-2 0)"/>')
        else:
            arcs.append(f'<path d="M{r * 0.7:.1f} {8 - r * 0.7:.1f} A{r} {r} 0 0 0 {r * 0.7:.1f} {8 + r * 0.7:.1f}" '
                        f'fill="none" stroke="{colour}" stroke-width="1.6" transform="translate(2 0)"/>')
    write(name, 12, 16, "".join(arcs))


def round_button(name, glyph, colour):
    write(name, 35, 35, f'<circle cx="17.5" cy="17.5" r="16" fill="none" stroke="{colour}" stroke-width="1.2"/>{glyph}')


def main():
    bubble("Cell_bk_left", "#FFFFFF", "#E2D8CF", False)
    bubble("Cell_bk_left_highlight", "#EFE7E0", "#D8CCC1", False)
    bubble("Cell_bk_right", "#FFE3C4", "#F4C79A", True)
    bubble("Cell_bk_right_highlight", "#F9D2A8", "#EDB783", True)
    write("Voice_mask_left", 40, 34, '<rect x="6.25" y="0.25" width="33.5" height="33.5" rx="6" fill="none" stroke="#E2D8CF" stroke-width="0.5"/>')
    write("Voice_mask_right", 40, 34, '<rect x="0.25" y="0.25" width="33.5" height="33.5" rx="6" fill="none" stroke="#F4C79A" stroke-width="0.5"/>')
    for side, right in (("left", False), ("right", True)):
        waves(f"Voice_{side}_default", 3, right, BROWN)
        for i in range(1, 4):
            waves(f"Voice_{side}_play{i}", i, right, ORANGE)
    phone = '<path d="M9 3 C7 3 5 5 6 8 C8 12 11 14 14 15 C16 15 17 13 17 12 L14 10 L12 11 C10 10 9 9 8 7 L9 5 Z" fill="{c}"/>'
    camera = '<rect x="4" y="4" width="14" height="10" rx="2" fill="{c}"/><path d="M18 8 L25 4 L25 14 L18 10 Z" fill="{c}"/>'
    for name, shape, colour in (("ChatHistory_audio", phone, BROWN), ("ChatHistory_audio_right", phone, ORANGE),
                                ("ChatHistory_video", camera, BROWN), ("ChatHistory_video_right", camera, ORANGE)):
        write(name, 31, 16, f'<g transform="translate(3 0)">{shape.format(c=colour)}</g>')
    write("ShareLink_text", 41, 41, f'<rect width="41" height="41" rx="3" fill="#FFF4E8"/>'
                                    f'<path d="M10 13 H31 M10 20 H31 M10 27 H24" stroke="{ORANGE}" stroke-width="2"/>')
    write("ShareLink_play", 20, 20, '<circle cx="10" cy="10" r="9" fill="#00000080"/><path d="M8 6 L14 10 L8 14 Z" fill="#FFFFFF"/>')
    write("question_guess", 41, 41, f'<rect width="41" height="41" rx="3" fill="{ORANGE}"/>'
                                    '<text x="20.5" y="29" font-size="24" text-anchor="middle" fill="#FFFFFF">?</text>')
    write("Chat_send_failed", 16, 16, '<circle cx="8" cy="8" r="8" fill="#E5483B"/><rect x="7" y="3" width="2" height="7" fill="#FFFFFF"/>'
                                      '<rect x="7" y="11.5" width="2" height="2" fill="#FFFFFF"/>')
    write("Chat_card_arrow", 8, 13, f'<path d="M1 1 L7 6.5 L1 12" fill="none" stroke="{GREY}" stroke-width="1.5"/>')
    glyphs = {
        "emotion": '<circle cx="17.5" cy="17.5" r="9" fill="none" stroke="{c}" stroke-width="1.4"/><circle cx="14.5" cy="15" r="1.2" fill="{c}"/>'
                   '<circle cx="20.5" cy="15" r="1.2" fill="{c}"/><path d="M13.5 19.5 Q17.5 23 21.5 19.5" fill="none" stroke="{c}" stroke-width="1.4"/>',
        "more": '<path d="M17.5 10 V25 M10 17.5 H25" stroke="{c}" stroke-width="1.6"/>',
        "keyboard": '<rect x="9" y="12" width="17" height="11" rx="1.5" fill="none" stroke="{c}" stroke-width="1.4"/>'
                    '<path d="M12 15.5 H23 M12 19.5 H23" stroke="{c}" stroke-width="1.2" stroke-dasharray="1.5 1.5"/>',
        "record": '<rect x="14.5" y="9" width="6" height="11" rx="3" fill="{c}"/><path d="M11.5 17 Q17.5 25 23.5 17 M17.5 21.5 V26" fill="none" stroke="{c}" stroke-width="1.4"/>',
        "picture": '<rect x="10" y="11" width="15" height="13" rx="1.5" fill="none" stroke="{c}" stroke-width="1.4"/><path d="M11 22 L15.5 17 L19 20 L21 18 L24 22" fill="none" stroke="{c}" stroke-width="1.2"/>',
        "takephoto": '<rect x="9.5" y="13" width="16" height="11" rx="2" fill="none" stroke="{c}" stroke-width="1.4"/><circle cx="17.5" cy="18.5" r="3" fill="none" stroke="{c}" stroke-width="1.4"/>',
        "videocall": '<g transform="translate(4 9)">' + camera + '</g>',
        "audiocall": '<g transform="translate(7 8)">' + phone + '</g>',
        "videomessage": '<rect x="9" y="12" width="12" height="11" rx="2" fill="none" stroke="{c}" stroke-width="1.4"/>'
                        '<path d="M21 15.5 L26 12.5 V22.5 L21 19.5 Z" fill="{c}"/><circle cx="15" cy="17.5" r="1.8" fill="{c}"/>',
        "surprise": '<path d="M17.5 26 L10 18.5 Q7.5 15 10 12.5 Q13.5 9.5 17.5 13.5 Q21.5 9.5 25 12.5 Q27.5 15 25 18.5 Z" fill="{c}"/>',
        "invite": '<circle cx="15" cy="14" r="3.5" fill="{c}"/><path d="M9 25 Q15 17 21 25 Z" fill="{c}"/><path d="M23 13 V20 M19.5 16.5 H26.5" stroke="{c}" stroke-width="1.4"/>',
    }
    for key, glyph in glyphs.items():
        round_button(f"Button_{key}_normal", glyph.format(c=GREY), GREY)
        round_button(f"Button_{key}_highlight", glyph.format(c=ORANGE), ORANGE)
    write("Record_mic", 50, 80, '<rect x="15" y="5" width="20" height="40" rx="10" fill="#FFFFFF"/>'
                                '<path d="M7 35 Q25 65 43 35 M25 52 V72 M14 74 H36" fill="none" stroke="#FFFFFF" stroke-width="3"/>')
    for i in range(1, 8):
        write(f"Record_level_{i}", 10 + i * 4, 6, f'<rect width="{10 + i * 4}" height="6" rx="2" fill="#FFFFFF"/>')
    write("Group_info", 40, 22, f'<circle cx="14" cy="8" r="4" fill="{ORANGE}"/><circle cx="26" cy="8" r="4" fill="{ORANGE}"/>'
                                f'<path d="M6 20 Q14 11 22 20 Z M18 20 Q26 11 34 20 Z" fill="{ORANGE}"/>')
    write("Person_info", 40, 22, f'<circle cx="20" cy="7" r="5" fill="{ORANGE}"/><path d="M11 21 Q20 10 29 21 Z" fill="{ORANGE}"/>')
    for n in range(1, 26):
        a = 2 * math.pi * (n - 1) / 25
        x, y = 25 + 16 * math.cos(a), 25 + 16 * math.sin(a)
        write(f"dialog_chat_group_loading_{n:02d}", 50, 50,
              f'<circle cx="25" cy="25" r="16" fill="none" stroke="#FFFFFF55" stroke-width="4"/>'
              f'<circle cx="{x:.2f}" cy="{y:.2f}" r="4" fill="#FFFFFF"/>')
    # The message box: the accept button's backgrounds (stretched about their centre) and the unread dot.
    write("messagebox_btn_know", 20, 20, '<rect width="20" height="20" rx="6" fill="#FFFFFF"/>')
    write("messagebox_btn_know_down", 20, 20, '<rect width="20" height="20" rx="6" fill="#F79429"/>')
    write("messagebox_unread", 10, 10, '<circle cx="5" cy="5" r="5" fill="#F2453D"/>')
    # The anonymous chat tip: two speech bubbles, one behind a mask.
    write("anony_chat_tip", 90, 60,
          f'<rect x="2" y="6" width="50" height="32" rx="8" fill="{ORANGE}"/><path d="M12 38 L10 48 L22 38 Z" fill="{ORANGE}"/>'
          f'<rect x="38" y="18" width="50" height="32" rx="8" fill="#E2EEFA"/><path d="M76 50 L80 58 L68 50 Z" fill="#E2EEFA"/>'
          f'<path d="M48 30 Q55 25 63 30 Q71 25 78 30 Q71 38 63 33 Q55 38 48 30 Z" fill="{BROWN}"/>'
          f'<circle cx="56" cy="30" r="2" fill="#E2EEFA"/><circle cx="70" cy="30" r="2" fill="#E2EEFA"/>')
    one_to_one()


def one_to_one():
    # The one-to-one chat's rows: bubbles tall enough for their caps (30 above, 15 below, 20 at each side), the
    # voice frames (the rest picture first, then one, two and three waves), the unplayed dot and the surprise mark.
    for name, fill, stroke, right in (("chat_bg_msg_friend", "#FFFFFF", "#E2D8CF", False),
                                      ("chat_bg_msg_self", "#FFE3C4", "#F4C79A", True)):
        x0 = 0 if right else 6
        tail = ('<path d="M46 14 L52 19 L46 24 Z"' if right else '<path d="M6 14 L0 19 L6 24 Z"')
        write(name, 52, 50, f'<rect x="{x0 + 0.25}" y="0.25" width="45.5" height="49.5" rx="8" fill="{fill}" '
                            f'stroke="{stroke}" stroke-width="0.5"/>{tail} fill="{fill}" stroke="{stroke}" stroke-width="0.5"/>')
    for side, right in (("left", False), ("right", True)):
        waves(f"voice_{side}_1", 3, right, BROWN)
        for i in range(2, 5):
            waves(f"voice_{side}_{i}", i - 1, right, ORANGE)
    write("chat_voice_unread", 8, 8, '<circle cx="4" cy="4" r="4" fill="#E5483B"/>')
    write("chat_surprise_play", 20, 20, f'<circle cx="10" cy="10" r="9" fill="{ORANGE}"/>'
                                        '<path d="M8 6 L14 10 L8 14 Z" fill="#FFFFFF"/>')


if __name__ == "__main__":
    main()
