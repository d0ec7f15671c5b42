#!/usr/bin/env python3
"""Draws the system emoticons (resources/images/emo_*.svg, 24-point grid) and writes their table
resources/systemEmotion.xml and the keyboard's tab list resources/emotionGroup.xml.

Faces are combined from a few eye, mouth and extra shapes in the application's warm palette; a handful of
symbols (heart, rose, cake, sun, moon, gift, thumbs, hands) are drawn on their own. Run from the repository root.
"""
import os

FACE = '<circle cx="12" cy="12" r="10.5" fill="#FFD45C" stroke="#B84E00" stroke-width="1.2"/>'
S = 'stroke="#5A2A00" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round" fill="none"'
EYES = {
    'dot': '<circle cx="8.5" cy="10" r="1.3" fill="#5A2A00"/><circle cx="15.5" cy="10" r="1.3" fill="#5A2A00"/>',
    'happy': f'<path d="M7 10.5 Q8.5 8.5 10 10.5 M14 10.5 Q15.5 8.5 17 10.5" {S}/>',
    'closed': f'<path d="M7 10 H10 M14 10 H17" {S}/>',
    'sad': f'<path d="M7 9 Q8.5 11 10 9.8 M14 9.8 Q15.5 11 17 9" {S}/>',
    'cross': f'<path d="M7.3 8.8 L9.7 11.2 M9.7 8.8 L7.3 11.2 M14.3 8.8 L16.7 11.2 M16.7 8.8 L14.3 11.2" {S}/>',
    'heart': '<path d="M8.5 11.8 L6.6 9.8 A1.1 1.1 0 0 1 8.5 8.5 A1.1 1.1 0 0 1 10.4 9.8 Z M15.5 11.8 L13.6 9.8 '
             'A1.1 1.1 0 0 1 15.5 8.5 A1.1 1.1 0 0 1 17.4 9.8 Z" fill="#E8403A"/>',
    'wide': '<circle cx="8.5" cy="10" r="2" fill="#fff" stroke="#5A2A00" stroke-width="1"/><circle cx="8.5" cy="10" r="0.9" '
            'fill="#5A2A00"/><circle cx="15.5" cy="10" r="2" fill="#fff" stroke="#5A2A00" stroke-width="1"/>'
            '<circle cx="15.5" cy="10" r="0.9" fill="#5A2A00"/>',
    'angry': f'<path d="M6.8 8 L10 9.5 M17.2 8 L14 9.5" {S}/><circle cx="8.7" cy="11" r="1.1" fill="#5A2A00"/>'
             '<circle cx="15.3" cy="11" r="1.1" fill="#5A2A00"/>',
    'wink': f'<circle cx="8.5" cy="10" r="1.3" fill="#5A2A00"/><path d="M14 10.2 Q15.5 8.6 17 10.2" {S}/>',
    'side': '<circle cx="9.3" cy="10" r="1.3" fill="#5A2A00"/><circle cx="16.3" cy="10" r="1.3" fill="#5A2A00"/>',
    'shades': '<path d="M5.5 8.5 H18.5 L17.8 11.5 Q16 12.6 14.2 11.5 L13.3 9.6 H10.7 L9.8 11.5 Q8 12.6 6.2 11.5 Z" '
              'fill="#333"/>',
    'spiral': f'<path d="M8.5 10 m-1.6 0 a1.6 1.6 0 1 0 1.6 -1.6 M15.5 10 m-1.6 0 a1.6 1.6 0 1 0 1.6 -1.6" {S}/>',
}
MOUTHS = {
    'smile': f'<path d="M8 14.5 Q12 17.5 16 14.5" {S}/>',
    'grin': '<path d="M7.5 13.8 H16.5 Q16 18.5 12 18.5 Q8 18.5 7.5 13.8 Z" fill="#8C2F00"/>',
    'flat': f'<path d="M9 15.5 H15" {S}/>',
    'frown': f'<path d="M8.5 17 Q12 14 15.5 17" {S}/>',
    'o': '<ellipse cx="12" cy="16" rx="1.8" ry="2.2" fill="#8C2F00"/>',
    'wave': f'<path d="M8 16 Q9.3 14.8 10.6 16 T13.4 16 T16 16" {S}/>',
    'tongue': f'<path d="M8 14.5 Q12 17.5 16 14.5" {S}/><path d="M11 16.2 Q12 19 13.2 16.2" fill="#E8403A"/>',
    'kiss': f'<path d="M11 14.3 Q13 15 11.4 15.8 Q13 16.6 11 17.3" {S}/>',
    'smirk': f'<path d="M9 15.5 Q13.5 16.5 16 14" {S}/>',
    'zip': f'<path d="M8.5 15.5 H15.5 M10 14.5 V16.5 M12 14.5 V16.5 M14 14.5 V16.5" {S}/>',
    'yawn': '<ellipse cx="12" cy="16" rx="2.6" ry="2.8" fill="#8C2F00"/>',
    'shh': f'<path d="M9.5 15.5 H14.5" {S}/><path d="M12 12.5 V18.5" stroke="#FFA34C" stroke-width="2" stroke-linecap="round"/>',
}
EXTRAS = {
    'blush': '<ellipse cx="6.8" cy="13.3" rx="1.6" ry="0.9" fill="#FF8C7A" opacity="0.8"/>'
             '<ellipse cx="17.2" cy="13.3" rx="1.6" ry="0.9" fill="#FF8C7A" opacity="0.8"/>',
    'tear': '<path d="M7.5 12 Q6.3 14.5 7.5 15.3 Q8.7 14.5 7.5 12 Z" fill="#5BB8F0"/>',
    'tears': '<path d="M7.5 12 Q6.3 14.5 7.5 15.3 Q8.7 14.5 7.5 12 Z M16.5 12 Q15.3 14.5 16.5 15.3 Q17.7 14.5 16.5 12 Z" '
             'fill="#5BB8F0"/>',
    'sweat': '<path d="M18.5 4.5 Q17 7.5 18.5 8.5 Q20 7.5 18.5 4.5 Z" fill="#5BB8F0"/>',
    'zzz': '<path d="M16 3 H19 L16 6 H19" stroke="#5A2A00" stroke-width="1" fill="none" stroke-linejoin="round"/>',
    'anger': '<path d="M17 3.5 L18 5.5 M19.5 4 L18 5.5 M19.5 7 L18 5.5" stroke="#E8403A" stroke-width="1.2" '
             'stroke-linecap="round"/>',
    'question': '<path d="M17 4.5 Q17 2.5 19 2.5 Q21 2.5 21 4.3 Q21 5.5 19.2 6.2 V7.2" stroke="#B84E00" stroke-width="1.2" '
                'fill="none" stroke-linecap="round"/><circle cx="19.2" cy="8.8" r="0.7" fill="#B84E00"/>',
    'wave_hand': '<path d="M18 13 Q21 12 21.5 15 Q21.5 18 18.5 19 Z" fill="#FFD45C" stroke="#B84E00" stroke-width="1"/>',
    'clap': '<path d="M3 16 L6 13 M2.5 12.5 L4.5 11.5 M21 16 L18 13 M21.5 12.5 L19.5 11.5" stroke="#B84E00" '
            'stroke-width="1.1" stroke-linecap="round"/>',
    'finger': '<path d="M14 17.5 Q15.5 15 15 12.5" stroke="#FFA34C" stroke-width="2" stroke-linecap="round" fill="none"/>',
    'fist': '<circle cx="19" cy="17.5" r="2.6" fill="#FFD45C" stroke="#B84E00" stroke-width="1"/>',
    'hammer': '<path d="M17 3 L21.5 7.5 M19.2 5.2 L15 9.5" stroke="#8C5A2A" stroke-width="1.6" stroke-linecap="round"/>',
    'none': '',
}
SYMBOLS = {
    'heart': '<path d="M12 20.5 L4.2 12.6 A4.6 4.6 0 0 1 12 6.1 A4.6 4.6 0 0 1 19.8 12.6 Z" fill="#E8403A" '
             'stroke="#B84E00" stroke-width="1" stroke-linejoin="round"/>',
    'heartbreak': '<path d="M12 20.5 L4.2 12.6 A4.6 4.6 0 0 1 12 6.1 A4.6 4.6 0 0 1 19.8 12.6 Z" fill="#E8403A" '
                  'stroke="#B84E00" stroke-width="1" stroke-linejoin="round"/><path d="M12 6.5 L10.5 10.5 L13.5 13 '
                  'L11.5 17" stroke="#fff" stroke-width="1.4" fill="none" stroke-linejoin="round"/>',
    'rose': '<path d="M12 13 V22 M12 18 Q9 16.5 8 18" stroke="#3F9A3A" stroke-width="1.4" fill="none" '
            'stroke-linecap="round"/><path d="M7.5 7 Q7.5 13.5 12 13.5 Q16.5 13.5 16.5 7 L14.5 8.5 L12 5 L9.5 8.5 Z" '
            'fill="#E8403A" stroke="#B84E00" stroke-width="0.9" stroke-linejoin="round"/>',
    'cake': '<rect x="4.5" y="11" width="15" height="9" rx="2" fill="#FFE0B8" stroke="#B84E00" stroke-width="1"/>'
            '<path d="M4.5 14 Q8 16 12 14 Q16 12 19.5 14" stroke="#E8403A" stroke-width="1.3" fill="none"/>'
            '<path d="M12 6.5 V11" stroke="#5BB8F0" stroke-width="1.6"/><path d="M12 3.5 Q10.8 5.2 12 6 Q13.2 5.2 12 3.5 Z" '
            'fill="#FE7831"/>',
    'sun': '<circle cx="12" cy="12" r="5" fill="#FFB52E" stroke="#B84E00" stroke-width="1"/><path d="M12 2.5 V5 M12 19 V21.5 '
           'M2.5 12 H5 M19 12 H21.5 M5.3 5.3 L7 7 M17 17 L18.7 18.7 M5.3 18.7 L7 17 M17 7 L18.7 5.3" stroke="#FE7831" '
           'stroke-width="1.5" stroke-linecap="round"/>',
    'moon': '<path d="M15.5 3.5 A8.5 8.5 0 1 0 20.5 15 A7 7 0 0 1 15.5 3.5 Z" fill="#FFD45C" stroke="#B84E00" '
            'stroke-width="1" stroke-linejoin="round"/>',
    'gift': '<rect x="4" y="10" width="16" height="10.5" rx="1.5" fill="#FE7831" stroke="#B84E00" stroke-width="1"/>'
            '<rect x="3" y="7.5" width="18" height="3.5" rx="1" fill="#FFA34C" stroke="#B84E00" stroke-width="1"/>'
            '<path d="M12 7.5 V20.5" stroke="#FFD45C" stroke-width="2"/><path d="M12 7.5 Q8 2.5 7.5 6 Q8 7.5 12 7.5 Q16 '
            '7.5 16.5 6 Q16 2.5 12 7.5" fill="none" stroke="#B84E00" stroke-width="1"/>',
    'thumbup': '<path d="M8 11 L11.5 4 Q13.5 4 13 7.5 L12.5 10 H18 Q20 10.3 19.5 12.5 L18 18.5 Q17.5 20 15.5 20 H8 Z" '
               'fill="#FFD45C" stroke="#B84E00" stroke-width="1.1" stroke-linejoin="round"/><rect x="3.5" y="10.5" '
               'width="4.5" height="10" rx="1" fill="#FFA34C" stroke="#B84E00" stroke-width="1.1"/>',
    'thumbdown': '<g transform="rotate(180 12 12)"><path d="M8 11 L11.5 4 Q13.5 4 13 7.5 L12.5 10 H18 Q20 10.3 19.5 12.5 '
                 'L18 18.5 Q17.5 20 15.5 20 H8 Z" fill="#FFD45C" stroke="#B84E00" stroke-width="1.1" '
                 'stroke-linejoin="round"/><rect x="3.5" y="10.5" width="4.5" height="10" rx="1" fill="#FFA34C" '
                 'stroke="#B84E00" stroke-width="1.1"/></g>',
    'shake': '<path d="M2.5 11 L7 8 L12 10 L17 8 L21.5 11 L17 16 Q15 18 13 16.5 L9 13.5 Z" fill="#FFD45C" '
             'stroke="#B84E00" stroke-width="1.1" stroke-linejoin="round"/><path d="M9 13.5 L12 11" stroke="#B84E00" '
             'stroke-width="1" stroke-linecap="round"/>',
    'victory': '<path d="M8 21 V13 L6 4.5 Q7.5 3.5 8.5 5 L10.5 11 L12.5 4 Q14 3.5 14.5 5 L13.5 12 Q17 11.5 17 14 V17 '
               'Q17 21 13 21 Z" fill="#FFD45C" stroke="#B84E00" stroke-width="1.1" stroke-linejoin="round"/>',
    'hug': FACE + '<path d="M7 10.5 Q8.5 8.5 10 10.5 M14 10.5 Q15.5 8.5 17 10.5" ' + S + '/>'
           '<path d="M1.5 16 Q5 13 8 17 M22.5 16 Q19 13 16 17" stroke="#B84E00" stroke-width="1.6" fill="none" '
           'stroke-linecap="round"/>',
    'delete': '<path d="M8 5.5 H20 Q21.5 5.5 21.5 7 V17 Q21.5 18.5 20 18.5 H8 L2.5 12 Z" fill="#FFF" stroke="#B84E00" '
              'stroke-width="1.4" stroke-linejoin="round"/><path d="M11 9 L17 15 M17 9 L11 15" stroke="#B84E00" '
              'stroke-width="1.6" stroke-linecap="round"/>',
}

# (picture name, code, eyes, mouth, extra) or (picture name, code, symbol)
TABLE = [
    ('emo_smile', '微笑', 'dot', 'smile', 'none'), ('emo_laugh', '大笑', 'happy', 'grin', 'none'),
    ('emo_cry', '哭', 'closed', 'frown', 'tears'), ('emo_tears', '流泪', 'sad', 'frown', 'tear'),
    ('emo_shy', '害羞', 'happy', 'smile', 'blush'), ('emo_angry', '生气', 'angry', 'frown', 'anger'),
    ('emo_surprised', '惊讶', 'wide', 'o', 'none'), ('emo_cute', '可爱', 'dot', 'tongue', 'blush'),
    ('emo_proud', '得意', 'happy', 'smirk', 'none'), ('emo_sleep', '睡', 'closed', 'flat', 'zzz'),
    ('emo_sleepy', '困', 'closed', 'wave', 'zzz'), ('emo_titter', '偷笑', 'happy', 'smirk', 'blush'),
    ('emo_cool', '酷', 'shades', 'smirk', 'none'), ('emo_dizzy', '晕', 'spiral', 'wave', 'none'),
    ('emo_sweat', '汗', 'dot', 'flat', 'sweat'), ('emo_crazy', '抓狂', 'cross', 'grin', 'anger'),
    ('emo_scorn', '鄙视', 'side', 'smirk', 'none'), ('emo_wronged', '委屈', 'sad', 'wave', 'tear'),
    ('emo_kiss', '亲亲', 'closed', 'kiss', 'blush'), ('emo_naughty', '调皮', 'wink', 'tongue', 'none'),
    ('emo_awkward', '尴尬', 'dot', 'wave', 'sweat'), ('emo_blank', '发呆', 'wide', 'flat', 'none'),
    ('emo_love', '色', 'heart', 'grin', 'none'), ('emo_sad', '难过', 'sad', 'frown', 'none'),
    ('emo_happy', '愉快', 'happy', 'smile', 'none'), ('emo_silly', '憨笑', 'happy', 'grin', 'blush'),
    ('emo_question', '疑问', 'dot', 'flat', 'question'), ('emo_hush', '嘘', 'side', 'shh', 'none'),
    ('emo_unlucky', '衰', 'cross', 'frown', 'sweat'), ('emo_bye', '再见', 'happy', 'smile', 'wave_hand'),
    ('emo_wipe', '擦汗', 'closed', 'smile', 'sweat'), ('emo_pick', '抠鼻', 'side', 'flat', 'finger'),
    ('emo_clap', '鼓掌', 'happy', 'grin', 'clap'), ('emo_evil', '坏笑', 'angry', 'smirk', 'none'),
    ('emo_humph_l', '左哼哼', 'side', 'frown', 'anger'), ('emo_humph_r', '右哼哼', 'dot', 'frown', 'anger'),
    ('emo_yawn', '哈欠', 'closed', 'yawn', 'tear'), ('emo_almost', '快哭了', 'sad', 'wave', 'tear'),
    ('emo_sly', '阴险', 'angry', 'smile', 'none'), ('emo_scared', '吓', 'wide', 'yawn', 'sweat'),
    ('emo_pitiful', '可怜', 'wide', 'frown', 'tear'), ('emo_eyeroll', '白眼', 'side', 'flat', 'none'),
    ('emo_haughty', '傲慢', 'closed', 'smirk', 'none'), ('emo_hungry', '饥饿', 'dot', 'tongue', 'sweat'),
    ('emo_horror', '惊恐', 'wide', 'o', 'sweat'), ('emo_drip', '流汗', 'sad', 'flat', 'sweat'),
    ('emo_strive', '奋斗', 'angry', 'grin', 'fist'), ('emo_curse', '咒骂', 'angry', 'zip', 'anger'),
    ('emo_knock', '敲打', 'cross', 'o', 'hammer'), ('emo_zip', '闭嘴', 'dot', 'zip', 'none'),
    ('emo_heart', '心', 'heart'), ('emo_heartbreak', '心碎', 'heartbreak'), ('emo_rose', '玫瑰', 'rose'),
    ('emo_cake', '蛋糕', 'cake'), ('emo_sun', '太阳', 'sun'), ('emo_moon', '月亮', 'moon'), ('emo_gift', '礼物', 'gift'),
    ('emo_hug', '拥抱', 'hug'), ('emo_strong', '强', 'thumbup'), ('emo_weak', '弱', 'thumbdown'),
    ('emo_shake', '握手', 'shake'), ('emo_victory', '胜利', 'victory'),
]


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">' + body + '</svg>\n')


def main():
    images = os.path.join('resources', 'images')
    rows = []
    for entry in TABLE:
        name, code = entry[0], entry[1]
        if len(entry) == 3:
            body = SYMBOLS[entry[2]]
        else:
            body = FACE + EYES[entry[2]] + MOUTHS[entry[3]] + EXTRAS[entry[4]]
        with open(os.path.join(images, name + '.svg'), 'w', encoding='utf-8') as f:
            f.write(svg(body))
        rows.append(f'  <pic><id>:/{code}</id><name>{name}</name></pic>')
    with open(os.path.join(images, 'emoj_delete.svg'), 'w', encoding='utf-8') as f:
        f.write(svg(SYMBOLS['delete']))
    with open(os.path.join('resources', 'systemEmotion.xml'), 'w', encoding='utf-8') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<!-- Written by scripts/make-emoticons.py. -->\n'
                '<emotions width="24" height="24">\n' + '\n'.join(rows) + '\n</emotions>\n')
    with open(os.path.join('resources', 'emotionGroup.xml'), 'w', encoding='utf-8') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<!-- The emoticon keyboard\'s tabs. -->\n'
                '<EmotionGroups>\n  <EmotionTab icon="emo_smile" filePath="" isSysEmo="YES"/>\n</EmotionGroups>\n')


if __name__ == '__main__':
    main()
