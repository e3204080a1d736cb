#!/usr/bin/env python3
"""Writes the UI skin's SVG sources (content/ui/*.svg) from one set of shapes and colours, so that
every button, panel, gauge and picture shares the same look: chunky rounded shapes, a dark rim,
a light gloss band on top and a soft shadow below. The SVG files are the sources the build
rasterises (herdhop-uiatlasc); edit this script and run it again to restyle them together, or
edit one file by hand to change one picture."""
import os, math, sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'content', 'ui')
FONT = "font-family=\"DejaVu Sans\" font-weight=\"bold\""
written = []

def svg(name, w, h, body, slice_=None, note='', max_pixels=None):
    s = f' data-slice="{slice_[0]} {slice_[1]} {slice_[2]} {slice_[3]}"' if slice_ else ''
    if max_pixels:
        s += f' data-max="{max_pixels}"'
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}"{s}>\n'
            + (f'  <!-- {note} -->\n' if note else '') + body.strip('\n') + '\n</svg>\n')
    open(os.path.join(OUT, name + '.svg'), 'w').write(text)
    written.append(name)

def grad(id_, top, bottom, vertical=True):
    x2, y2 = ('0', '1') if vertical else ('1', '0')
    return (f'<linearGradient id="{id_}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>')

def pill(w, h, rim, face_top, face_bottom, pressed=False, r=None):
    r = r if r is not None else min(h * 0.38, 34)
    dy = 6 if pressed else 0
    shadow = '' if pressed else f'<rect x="4" y="10" width="{w-8}" height="{h-12}" rx="{r}" fill="#000" opacity="0.28"/>'
    return f'''  <defs>{grad('f', face_top, face_bottom)}</defs>
  {shadow}
  <rect x="4" y="{4+dy}" width="{w-8}" height="{h-12}" rx="{r}" fill="{rim}"/>
  <rect x="10" y="{8+dy}" width="{w-20}" height="{h-24}" rx="{r-5}" fill="url(#f)"/>
  <rect x="18" y="{12+dy}" width="{w-36}" height="{(h-24)*0.36:.1f}" rx="{(h-24)*0.18:.1f}" fill="#fff" opacity="{0.18 if pressed else 0.38}"/>'''

COLOURS = {
    'green': ('#1f6b2c', '#7ee070', '#3fae45'),
    'red': ('#7a1d1d', '#ff7a66', '#d83a34'),
    'grey': ('#4a4e58', '#c8ccd4', '#8a909c'),
    'orange': ('#8a4a10', '#ffc860', '#f08a20'),
    'blue': ('#1a3e80', '#7ab8ff', '#3a78e0'),
    'purple': ('#4a2a80', '#c8a0ff', '#8a5ae0'),
    'gold': ('#8a5a10', '#fff0a0', '#f8c020'),
}

def button(name, colour, pressed=False, w=240, h=96, icon=''):
    rim, top, bottom = COLOURS[colour]
    if pressed:
        top, bottom = bottom, rim
    svg(name, w, h, pill(w, h, rim, top, bottom, pressed) + ('\n' + icon if icon else ''),
        slice_=(40, 36, 40, 44) if not icon else None,
        note=f'{colour} button{" (pressed)" if pressed else ""}')

# Icons drawn in a 100 x 100 box centred at (50, 50), white with a dark outline.
def glyph(kind):
    st = 'fill="#fff" stroke="#2a2a2a" stroke-width="5" stroke-linejoin="round" stroke-linecap="round"'
    if kind == 'pause':
        return f'<rect x="28" y="24" width="16" height="52" rx="4" {st}/><rect x="56" y="24" width="16" height="52" rx="4" {st}/>'
    if kind == 'play':
        return f'<path d="M34 22 L78 50 L34 78 Z" {st}/>'
    if kind == 'home':
        return f'<path d="M50 20 L82 48 L72 48 L72 78 L58 78 L58 60 L42 60 L42 78 L28 78 L28 48 L18 48 Z" {st}/>'
    if kind == 'restart':
        return (f'<path d="M50 24 A26 26 0 1 1 25 56" fill="none" stroke="#2a2a2a" stroke-width="17" stroke-linecap="round"/>'
                f'<path d="M50 24 A26 26 0 1 1 25 56" fill="none" stroke="#fff" stroke-width="9" stroke-linecap="round"/>'
                f'<path d="M40 10 L60 24 L40 38 Z" {st}/>')
    if kind == 'close':
        return (f'<path d="M28 28 L72 72 M72 28 L28 72" stroke="#2a2a2a" stroke-width="20" stroke-linecap="round"/>'
                f'<path d="M28 28 L72 72 M72 28 L28 72" stroke="#fff" stroke-width="10" stroke-linecap="round"/>')
    if kind == 'share':
        return (f'<path d="M30 50 L70 28 M30 50 L70 72" stroke="#2a2a2a" stroke-width="12"/><path d="M30 50 L70 28 M30 50 L70 72" stroke="#fff" stroke-width="5"/>'
                f'<circle cx="30" cy="50" r="12" {st}/><circle cx="70" cy="28" r="12" {st}/><circle cx="70" cy="72" r="12" {st}/>')
    if kind in ('sound_on', 'sound_off'):
        g = f'<path d="M20 40 L34 40 L52 24 L52 76 L34 60 L20 60 Z" {st}/>'
        if kind == 'sound_on':
            g += '<path d="M62 36 Q72 50 62 64 M70 28 Q86 50 70 72" fill="none" stroke="#2a2a2a" stroke-width="11" stroke-linecap="round"/>'
            g += '<path d="M62 36 Q72 50 62 64 M70 28 Q86 50 70 72" fill="none" stroke="#fff" stroke-width="5" stroke-linecap="round"/>'
        else:
            g += '<path d="M62 38 L82 62 M82 38 L62 62" stroke="#2a2a2a" stroke-width="13" stroke-linecap="round"/><path d="M62 38 L82 62 M82 38 L62 62" stroke="#ff5a4a" stroke-width="6" stroke-linecap="round"/>'
        return g
    if kind in ('bgm_on', 'bgm_off'):
        g = f'<path d="M40 70 L40 26 L74 18 L74 62" fill="none" stroke="#2a2a2a" stroke-width="13" stroke-linejoin="round"/><path d="M40 70 L40 26 L74 18 L74 62" fill="none" stroke="#fff" stroke-width="6" stroke-linejoin="round"/>'
        g += f'<ellipse cx="32" cy="72" rx="12" ry="9" {st}/><ellipse cx="66" cy="64" rx="12" ry="9" {st}/>'
        if kind == 'bgm_off':
            g += '<path d="M18 18 L84 84" stroke="#2a2a2a" stroke-width="14" stroke-linecap="round"/><path d="M18 18 L84 84" stroke="#ff5a4a" stroke-width="7" stroke-linecap="round"/>'
        return g
    if kind == 'character':
        return f'<circle cx="50" cy="36" r="16" {st}/><path d="M22 82 Q22 56 50 56 Q78 56 78 82 Z" {st}/>'
    if kind == 'quest':
        return (f'<rect x="26" y="18" width="48" height="64" rx="6" {st}/>'
                '<path d="M36 38 L42 44 L52 32 M36 60 L42 66 L52 54" fill="none" stroke="#3fae45" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>'
                '<path d="M58 40 L66 40 M58 62 L66 62" stroke="#8a909c" stroke-width="5" stroke-linecap="round"/>')
    if kind == 'box':
        return (f'<rect x="22" y="44" width="56" height="36" rx="4" fill="#f08a20" stroke="#2a2a2a" stroke-width="5"/>'
                f'<rect x="18" y="32" width="64" height="16" rx="4" fill="#ffb040" stroke="#2a2a2a" stroke-width="5"/>'
                '<rect x="45" y="32" width="10" height="48" fill="#ffe060" stroke="#2a2a2a" stroke-width="3"/>'
                '<path d="M50 32 Q34 14 30 26 Q30 32 50 32 Q66 14 70 26 Q70 32 50 32" fill="#ffe060" stroke="#2a2a2a" stroke-width="4"/>')
    if kind == 'next':
        return f'<path d="M30 22 L72 50 L30 78 L30 62 L50 50 L30 38 Z" {st}/>'
    if kind == 'prev':
        return f'<path d="M70 22 L28 50 L70 78 L70 62 L50 50 L70 38 Z" {st}/>'
    if kind == 'trophy':
        return (f'<path d="M30 20 L70 20 L70 44 Q70 64 50 66 Q30 64 30 44 Z" fill="#ffd040" stroke="#2a2a2a" stroke-width="5" stroke-linejoin="round"/>'
                '<path d="M30 28 Q14 28 16 40 Q18 52 32 52 M70 28 Q86 28 84 40 Q82 52 68 52" fill="none" stroke="#2a2a2a" stroke-width="5" stroke-linecap="round"/>'
                '<rect x="44" y="64" width="12" height="12" fill="#ffd040" stroke="#2a2a2a" stroke-width="4"/>'
                '<rect x="32" y="74" width="36" height="10" rx="3" fill="#ffd040" stroke="#2a2a2a" stroke-width="5"/>'
                '<path d="M40 28 L40 44" stroke="#fff8c0" stroke-width="5" stroke-linecap="round"/>')
    if kind == 'gear':
        teeth = ' '.join(f'M{50+24*math.cos(a-0.22):.1f} {50+24*math.sin(a-0.22):.1f} L{50+36*math.cos(a-0.16):.1f} {50+36*math.sin(a-0.16):.1f} '
                         f'L{50+36*math.cos(a+0.16):.1f} {50+36*math.sin(a+0.16):.1f} L{50+24*math.cos(a+0.22):.1f} {50+24*math.sin(a+0.22):.1f} Z'
                         for a in [k * math.pi / 4 for k in range(8)])
        return (f'<path d="{teeth}" {st}/><circle cx="50" cy="50" r="27" {st}/>'
                '<circle cx="50" cy="50" r="10" fill="#3a78e0" stroke="#2a2a2a" stroke-width="5"/>')
    if kind == 'heart':
        return f'<path d="M50 80 L22 52 Q10 36 24 26 Q38 18 50 34 Q62 18 76 26 Q90 36 78 52 Z" fill="#ff5a6a" stroke="#2a2a2a" stroke-width="5" stroke-linejoin="round"/>'
    return ''

def icon_button(name, colour, kind, pressed=False, size=120, w=None, text=None):
    rim, top, bottom = COLOURS[colour]
    if pressed:
        top, bottom = bottom, rim
    w = w or size
    h = size
    dy = 6 if pressed else 0
    if text is None:
        # big square buttons get a caption over their lower part: the glyph sits above it
        s = (h - 24) / 100.0 * (0.62 if size >= 120 else 0.86)
        up = (h - 24) * 0.14 if size >= 120 else 0.0
        g = f'<g transform="translate({w/2 - 50*s:.1f} {8 + dy + (h-24)/2 - 50*s - up:.1f}) scale({s:.3f})">{glyph(kind)}</g>'
    else:
        s = (h - 24) / 100.0 * 0.8
        g = (f'<g transform="translate({20:.1f} {8 + dy + (h-24)/2 - 50*s:.1f}) scale({s:.3f})">{glyph(kind)}</g>'
             f'<text x="{(w + 100*s + 10)/2:.1f}" y="{h/2 + 6 + dy:.1f}" {FONT} font-size="{h*0.34:.0f}" text-anchor="middle" '
             f'fill="#fff" stroke="#2a2a2a" stroke-width="6" paint-order="stroke">{text}</text>')
    svg(name, w, h, pill(w, h, rim, top, bottom, pressed, r=min(h*0.38, 34)) + '\n  ' + g,
        note=f'{kind} button, {colour}{" (pressed)" if pressed else ""}')

def square(name, colour, note):
    svg(name, 16, 16, f'<rect width="16" height="16" fill="{colour}"/>', slice_=(4, 4, 4, 4), note=note)

# ---------------------------------------------------------------- buttons
for c in ('green', 'red', 'grey'):
    button(f'button_{c}', c)
icon_button('button_pause', 'blue', 'pause', size=80)
# Wide buttons carry the game's own caption (a label over them): plain pills that nine-slice.
for name, colour in (('button_resume', 'green'), ('button_home', 'orange'), ('button_restart', 'green'),
                     ('button_close', 'red'), ('button_share', 'blue'), ('button_recovery', 'green'),
                     ('button_recovery_free', 'gold')):
    button(name, colour)
for kind in ('sound', 'BGM'):
    for state in ('on', 'off'):
        icon_button(f'button_{kind}_{state}', 'blue' if state == 'on' else 'grey', f'{kind.lower()}_{state}')
for name, colour, kind in (('character', 'orange', 'character'), ('quest', 'green', 'quest'), ('box', 'purple', 'box')):
    icon_button(f'button_{name}', colour, kind, size=140)
    icon_button(f'button_{name}_in', colour, kind, pressed=True, size=140)
# The ranking and options buttons of the lobby's row have no pressed look.
icon_button('button_ranking', 'gold', 'trophy', size=140)
icon_button('button_option', 'blue', 'gear', size=140)
icon_button('button_thema_next', 'orange', 'next', size=100)
icon_button('button_thema_next_in', 'gold', 'next', pressed=True, size=100)
icon_button('button_thema_prev', 'orange', 'prev', size=100)
icon_button('button_thema_prev_in', 'gold', 'prev', pressed=True, size=100)
for state, pressed in (('popup_button', False), ('popup_button_in', True)):
    rim, top, bottom = COLOURS['orange' if pressed else 'grey']
    if pressed:
        top, bottom = bottom, rim
    svg(state, 240, 96, pill(240, 96, rim, top, bottom, pressed), slice_=(40, 36, 40, 44), note='a tab of a popup')

# theme badges: 0 random, 1 Savanna, 2 Jungle, 3 Glacier, 4 Volcano
THEMES = {
    0: ('#4a4a58', '#8a8aa0', '<text x="60" y="80" ' + FONT + ' font-size="60" text-anchor="middle" fill="#fff" stroke="#2a2a2a" stroke-width="5" paint-order="stroke">?</text>'),
    1: ('#c86a10', '#ffc860', '<circle cx="60" cy="52" r="20" fill="#fff4a0" stroke="#2a2a2a" stroke-width="4"/><path d="M18 82 Q40 66 60 78 Q80 66 102 82 L102 96 L18 96 Z" fill="#9ab040" stroke="#2a2a2a" stroke-width="4"/>'),
    2: ('#1f6b2c', '#7ee070', '<path d="M60 22 Q96 40 72 86 Q60 96 48 86 Q24 40 60 22 Z" fill="#3fae45" stroke="#2a2a2a" stroke-width="5"/><path d="M60 30 L60 88 M60 50 L74 42 M60 64 L46 56 M60 76 L72 70" stroke="#1f6b2c" stroke-width="4" fill="none"/>'),
    3: ('#1a3e80', '#a8d4ff', ''.join(f'<path d="M60 60 L{60+34*math.cos(a):.1f} {60+34*math.sin(a):.1f}" stroke="#2a2a2a" stroke-width="12" stroke-linecap="round"/>' for a in [k*math.pi/3 for k in range(6)]) + ''.join(f'<path d="M60 60 L{60+34*math.cos(a):.1f} {60+34*math.sin(a):.1f}" stroke="#fff" stroke-width="6" stroke-linecap="round"/>' for a in [k*math.pi/3 for k in range(6)])),
    4: ('#7a1d1d', '#ff7a4a', '<path d="M14 96 L48 40 L56 48 L66 34 L106 96 Z" fill="#5a3028" stroke="#2a2a2a" stroke-width="5" stroke-linejoin="round"/><path d="M48 40 L56 48 L66 34 L72 46 Q60 56 44 48 Z" fill="#ff8a20"/><circle cx="58" cy="22" r="8" fill="#a0a0a0" opacity="0.8"/><circle cx="70" cy="14" r="6" fill="#a0a0a0" opacity="0.6"/>'),
}
for t, (rim, face, art) in THEMES.items():
    svg(f'button_{t}thema', 120, 120, f'''  <defs>{grad('f', face, rim)}</defs>
  <circle cx="60" cy="64" r="54" fill="#000" opacity="0.25"/>
  <circle cx="60" cy="60" r="54" fill="{rim}"/>
  <circle cx="60" cy="60" r="47" fill="url(#f)"/>
  <clipPath id="c"><circle cx="60" cy="60" r="47"/></clipPath>
  <g clip-path="url(#c)">{art}</g>
  <ellipse cx="60" cy="34" rx="30" ry="12" fill="#fff" opacity="0.3"/>''', note=f'the badge of theme {t}')

# ---------------------------------------------------------------- panels, gauges, plain fills
# The game writes white text on its panels: deep blue cards with a gold rim carry it.
svg('popup_back', 560, 360, f'''  <defs>{grad('p', '#34406a', '#1c2238')}</defs>
  <rect x="6" y="16" width="548" height="338" rx="44" fill="#000" opacity="0.35"/>
  <rect x="6" y="6" width="548" height="338" rx="44" fill="#f0c040"/>
  <rect x="14" y="14" width="532" height="322" rx="38" fill="url(#p)"/>
  <rect x="28" y="22" width="504" height="40" rx="20" fill="#fff" opacity="0.12"/>''', slice_=(60, 64, 60, 70),
    note='the popups\' panel: deep blue card, gold rim, for white text')
svg('panel_dark', 560, 420, f'''  <defs>{grad('p', '#34406a', '#1c2238')}</defs>
  <rect x="6" y="16" width="548" height="398" rx="44" fill="#000" opacity="0.35"/>
  <rect x="6" y="6" width="548" height="398" rx="44" fill="#f0c040"/>
  <rect x="14" y="14" width="532" height="382" rx="38" fill="url(#p)"/>
  <rect x="28" y="22" width="504" height="40" rx="20" fill="#fff" opacity="0.12"/>''', slice_=(60, 64, 60, 70),
    note='the run screens\' card (pause, continue, result): deep blue, gold rim, for white text')
square('dim', '#ffffff', 'a plain square the code tints (black and see-through over the screen)')
square('white', '#ffffff', 'a plain white square for flashes and fades')
for name, w, h, top, bottom, rim in (('fever_gauge_back', 520, 48, '#3a2a40', '#1a1020', '#100810'),
                                     ('continue_gauge_back', 460, 40, '#3a3a48', '#1a1a24', '#10101a')):
    svg(name, w, h, f'''  <defs>{grad('g', top, bottom)}</defs>
  <rect x="2" y="2" width="{w-4}" height="{h-4}" rx="{(h-4)/2}" fill="{rim}"/>
  <rect x="6" y="6" width="{w-12}" height="{h-12}" rx="{(h-12)/2}" fill="url(#g)"/>''', slice_=(h//2, h//2 - 2, h//2, h//2 - 2), note='a gauge\'s empty track')
for name, w, h, top, bottom in (('fever_gauge_front1', 520, 48, '#ffe060', '#f08a20'),
                                ('fever_gauge_front2', 520, 48, '#ff8ad0', '#e0206a'),
                                ('continue_gauge_front', 460, 40, '#a8ff80', '#3fae45')):
    svg(name, w, h, f'''  <defs>{grad('g', top, bottom)}</defs>
  <rect x="6" y="6" width="{w-12}" height="{h-12}" rx="{(h-12)/2}" fill="url(#g)"/>
  <rect x="14" y="9" width="{w-28}" height="{(h-12)*0.35:.1f}" rx="{(h-12)*0.17:.1f}" fill="#fff" opacity="0.45"/>''',
        slice_=(h//2, h//2 - 2, h//2, h//2 - 2), note='a gauge\'s fill')
svg('fever_border', 720, 1280, '''  <defs>
    <linearGradient id="l" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#fff" stop-opacity="1"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>
    <linearGradient id="r" x1="1" y1="0" x2="0" y2="0"><stop offset="0" stop-color="#fff" stop-opacity="1"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>
    <linearGradient id="t" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff" stop-opacity="1"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>
    <linearGradient id="b" x1="0" y1="1" x2="0" y2="0"><stop offset="0" stop-color="#fff" stop-opacity="1"/><stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>
  </defs>
  <rect x="0" y="0" width="90" height="1280" fill="url(#l)"/>
  <rect x="630" y="0" width="90" height="1280" fill="url(#r)"/>
  <rect x="0" y="0" width="720" height="90" fill="url(#t)"/>
  <rect x="0" y="1190" width="720" height="90" fill="url(#b)"/>''', slice_=(100, 100, 100, 100), note='the fever\'s glowing screen edge (the code tints it red)')

# ---------------------------------------------------------------- icons and badges
COIN = '''<circle cx="50" cy="53" r="42" fill="#000" opacity="0.25"/>
  <circle cx="50" cy="50" r="42" fill="#c8901a"/><circle cx="50" cy="50" r="34" fill="#f8c820"/>
  <path d="M50 26 L57 42 L74 43 L61 54 L65 71 L50 62 L35 71 L39 54 L26 43 L43 42 Z" fill="#fff0a0" stroke="#c8901a" stroke-width="3"/>
  <ellipse cx="40" cy="30" rx="14" ry="6" fill="#fff" opacity="0.5"/>'''
svg('icon_coin', 100, 100, '  ' + COIN, note='a gold coin with a star')
svg('icon_goldbuff', 100, 100, '  ' + COIN + '''
  <path d="M72 14 L92 36 L80 36 L80 52 L64 52 L64 36 L52 36 Z" fill="#7ee070" stroke="#1f6b2c" stroke-width="4" stroke-linejoin="round"/>''', note='a coin with a green arrow: gold buffed')
svg('icon_distance', 100, 100, '''  <path d="M28 92 L28 12" stroke="#2a2a2a" stroke-width="10" stroke-linecap="round"/>
  <path d="M28 14 L84 14 L84 54 L28 54 Z" fill="#fff" stroke="#2a2a2a" stroke-width="5" stroke-linejoin="round"/>
  <path d="M28 14 H42 V28 H28 Z M56 14 H70 V28 H56 Z M42 28 H56 V41 H42 Z M70 28 H84 V41 H70 Z M28 41 H42 V54 H28 Z M56 41 H70 V54 H56 Z" fill="#2a2a2a"/>''', note='a chequered flag: distance')
svg('badge_newrecord', 200, 60, f'''  <defs>{grad('g', '#ffe060', '#f08a20')}</defs>
  <path d="M10 8 L190 8 L176 30 L190 52 L10 52 L24 30 Z" fill="#c83a2a" stroke="#6a1a10" stroke-width="4" stroke-linejoin="round"/>
  <rect x="34" y="12" width="132" height="36" rx="10" fill="url(#g)" stroke="#6a1a10" stroke-width="3"/>
  <text x="100" y="40" {FONT} font-size="24" text-anchor="middle" fill="#fff" stroke="#6a1a10" stroke-width="4" paint-order="stroke">NEW!</text>''', note='the new-record ribbon')
svg('loading_icon', 96, 96, ''.join(
    f'<circle cx="{48+34*math.sin(k*math.pi/4):.1f}" cy="{48-34*math.cos(k*math.pi/4):.1f}" r="{5+k*0.9:.1f}" fill="#fff" opacity="{0.3+k*0.1:.2f}"/>' for k in range(8)),
    note='eight dots growing round a circle')
svg('tap_to_start', 420, 90, f'''  <rect x="4" y="10" width="412" height="76" rx="38" fill="#000" opacity="0.3"/>
  <rect x="4" y="4" width="412" height="76" rx="38" fill="#3a1a08" opacity="0.72"/>
  <rect x="12" y="10" width="396" height="64" rx="32" fill="none" stroke="#ffc860" stroke-width="5"/>''', slice_=(44, 40, 44, 46), note='the backing of the tap prompt')
svg('character_lock', 120, 140, '''  <rect x="14" y="60" width="92" height="72" rx="14" fill="#000" opacity="0.3"/>
  <path d="M34 60 L34 42 A26 26 0 0 1 86 42 L86 60" fill="none" stroke="#4a4e58" stroke-width="16"/>
  <path d="M34 60 L34 42 A26 26 0 0 1 86 42 L86 60" fill="none" stroke="#c8ccd4" stroke-width="8"/>
  <rect x="14" y="56" width="92" height="72" rx="14" fill="#f8c020" stroke="#8a5a10" stroke-width="6"/>
  <circle cx="60" cy="86" r="10" fill="#8a5a10"/><rect x="55" y="88" width="10" height="22" rx="4" fill="#8a5a10"/>''', note='a gold padlock: not owned')
svg('character_lock_in', 120, 140, '''  <rect x="14" y="60" width="92" height="72" rx="14" fill="#000" opacity="0.3"/>
  <path d="M34 60 L34 30 A26 26 0 0 1 86 30 L86 38" fill="none" stroke="#4a4e58" stroke-width="16"/>
  <path d="M34 60 L34 30 A26 26 0 0 1 86 30 L86 38" fill="none" stroke="#c8ccd4" stroke-width="8"/>
  <rect x="14" y="56" width="92" height="72" rx="14" fill="#7ee070" stroke="#1f6b2c" stroke-width="6"/>
  <path d="M40 90 L54 104 L80 76" fill="none" stroke="#fff" stroke-width="10" stroke-linecap="round" stroke-linejoin="round"/>''', note='an open padlock with a tick: owned')
for key, colour, mark in (('guest', '#8a909c', 'glyph:character'), ('gp', '#3fae45', '<path d="M26 34 L26 66 L66 50 Z" fill="#fff"/><circle cx="70" cy="66" r="6" fill="#fff"/>'),
                          ('f', '#3a5aa8', f'<text x="50" y="72" {FONT} font-size="60" text-anchor="middle" fill="#fff">f</text>'),
                          ('a', '#2a2a30', f'<text x="50" y="70" {FONT} font-size="54" text-anchor="middle" fill="#fff">A</text>')):
    art = glyph('character') if mark.startswith('glyph:') else mark
    svg(f'ranking_social_{key}', 100, 100, f'<circle cx="50" cy="52" r="46" fill="#000" opacity="0.25"/><circle cx="50" cy="50" r="46" fill="{colour}" stroke="#fff" stroke-width="5"/>{art}',
        note=f'the sign-in mark "{key}" of a ranking row')

# boxes
BOX = '''<rect x="{x0}" y="{y0}" width="{bw}" height="{bh}" rx="10" fill="#8a5ae0" stroke="#2a1a50" stroke-width="7"/>
  <rect x="{rx}" y="{y0}" width="28" height="{bh}" fill="#ffe060" stroke="#2a1a50" stroke-width="4"/>'''
def box_svg(name, lid_up, glow, note):
    glow_svg = ''
    if glow:
        rays = ''.join(f'<path d="M150 150 L{150+150*math.cos(a-0.12):.1f} {150+150*math.sin(a-0.12):.1f} L{150+150*math.cos(a+0.12):.1f} {150+150*math.sin(a+0.12):.1f} Z" fill="#fff4a0" opacity="0.7"/>' for a in [k*math.pi/6 for k in range(12)])
        glow_svg = f'<circle cx="150" cy="150" r="110" fill="#fff4a0" opacity="0.5"/>{rays}'
    lid_y = 70 if lid_up else 112
    tilt = ' transform="rotate(-14 80 120)"' if lid_up else ''
    body = BOX.format(x0=70, y0=140, bw=160, bh=120, rx=136)
    svg(name, 300, 300, f'''  {glow_svg}
  <ellipse cx="150" cy="272" rx="100" ry="16" fill="#000" opacity="0.25"/>
  {body}
  <g{tilt}><rect x="58" y="{lid_y}" width="184" height="40" rx="10" fill="#a87af8" stroke="#2a1a50" stroke-width="7"/>
  <rect x="136" y="{lid_y}" width="28" height="40" fill="#ffe060" stroke="#2a1a50" stroke-width="4"/>
  <path d="M150 {lid_y} Q110 {lid_y-44} 100 {lid_y-18} Q100 {lid_y} 150 {lid_y} Q190 {lid_y-44} 200 {lid_y-18} Q200 {lid_y} 150 {lid_y}" fill="#ffe060" stroke="#2a1a50" stroke-width="5"/></g>''', note=note, max_pixels=384)
box_svg('box_box', False, False, 'a purple gift box with a gold ribbon, closed')
box_svg('box_box_in_01', True, False, 'the gift box, its lid popping up')
box_svg('box_box_in_02', True, True, 'the gift box open, light bursting out')

# ---------------------------------------------------------------- faces: portraits and the tutorial character
def face(skin, hair, hat, hat_colour, mood='happy', bg='#ffc860', size=200, extra=''):
    eyes = {'happy': '<path d="M70 96 Q78 88 86 96 M114 96 Q122 88 130 96" fill="none" stroke="#2a2a2a" stroke-width="6" stroke-linecap="round"/>',
            'fright': '<circle cx="78" cy="96" r="11" fill="#fff" stroke="#2a2a2a" stroke-width="4"/><circle cx="122" cy="96" r="11" fill="#fff" stroke="#2a2a2a" stroke-width="4"/><circle cx="78" cy="98" r="4" fill="#2a2a2a"/><circle cx="122" cy="98" r="4" fill="#2a2a2a"/>',
            'cry': '<path d="M68 92 L88 100 M132 92 L112 100" stroke="#2a2a2a" stroke-width="6" stroke-linecap="round"/><path d="M76 104 Q72 122 78 130 Q86 122 80 104 Z M124 104 Q120 122 126 130 Q134 122 128 104 Z" fill="#6ab8ff"/>'}[mood]
    mouth = {'happy': '<path d="M80 122 Q100 142 120 122 Z" fill="#b04040" stroke="#2a2a2a" stroke-width="4" stroke-linejoin="round"/>',
             'fright': '<ellipse cx="100" cy="132" rx="12" ry="15" fill="#5a1a1a" stroke="#2a2a2a" stroke-width="4"/>',
             'cry': '<path d="M80 138 Q100 120 120 138" fill="none" stroke="#2a2a2a" stroke-width="6" stroke-linecap="round"/>'}[mood]
    hats = {
        'safari': f'<path d="M44 76 Q100 20 156 76 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><rect x="34" y="70" width="132" height="14" rx="7" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/>',
        'ranger': f'<rect x="26" y="66" width="148" height="14" rx="7" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><path d="M60 70 L66 36 L134 36 L140 70 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><rect x="62" y="56" width="76" height="10" fill="#2a2a2a"/>',
        'explorer': f'<rect x="30" y="64" width="140" height="14" rx="7" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><rect x="62" y="22" width="76" height="46" rx="6" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><rect x="62" y="52" width="76" height="10" fill="#b04040"/>',
        'ears': f'<circle cx="56" cy="50" r="18" fill="{hair}" stroke="#2a2a2a" stroke-width="5"/><circle cx="144" cy="50" r="18" fill="{hair}" stroke="#2a2a2a" stroke-width="5"/>',
        'headband': f'<rect x="48" y="62" width="104" height="14" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="4"/><path d="M140 62 Q170 30 160 14 Q140 34 140 62 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="4"/>',
        'cap': f'<path d="M50 72 Q100 14 150 72 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><path d="M120 70 L176 74 L150 82 L110 80 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/>',
        'tricorn': f'<path d="M24 76 Q100 -6 176 76 Q100 56 24 76 Z" fill="#202020" stroke="#2a2a2a" stroke-width="5"/><circle cx="100" cy="50" r="9" fill="{hat_colour}"/>',
        'feather': f'<rect x="48" y="62" width="104" height="12" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="4"/><path d="M100 64 Q80 20 96 2 Q114 24 104 64 Z" fill="#d03a2a" stroke="#2a2a2a" stroke-width="4"/>',
        'beanie': f'<path d="M48 76 Q100 10 152 76 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><rect x="44" y="66" width="112" height="16" rx="8" fill="#fff" stroke="#2a2a2a" stroke-width="4"/><circle cx="100" cy="30" r="12" fill="#fff" stroke="#2a2a2a" stroke-width="4"/>',
        'earmuffs': f'<path d="M46 100 Q46 40 100 36 Q154 40 154 100" fill="none" stroke="{hat_colour}" stroke-width="10"/><circle cx="46" cy="104" r="18" fill="#fff" stroke="#2a2a2a" stroke-width="5"/><circle cx="154" cy="104" r="18" fill="#fff" stroke="#2a2a2a" stroke-width="5"/>',
        'hood': f'<path d="M34 150 Q20 40 100 34 Q180 40 166 150 Q150 70 100 66 Q50 70 34 150 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><path d="M46 146 Q36 76 100 72 Q164 76 154 146" fill="none" stroke="#fff" stroke-width="12"/>',
        'helmet': f'<path d="M40 84 Q100 10 160 84 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><rect x="40" y="78" width="120" height="12" rx="6" fill="#505860" stroke="#2a2a2a" stroke-width="4"/>',
        'dino': f'<path d="M36 96 Q36 32 100 30 Q164 32 164 96 L150 96 Q150 52 100 50 Q50 52 50 96 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><path d="M70 34 L80 12 L90 32 M96 30 L106 6 L116 30 M122 32 L134 12 L140 38" fill="#fff" stroke="#2a2a2a" stroke-width="4" stroke-linejoin="round"/>',
        'flame': f'<path d="M54 72 Q40 30 70 40 Q70 8 100 24 Q122 0 130 36 Q162 26 146 72 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/><path d="M80 64 Q80 40 100 44 Q116 36 118 64 Z" fill="#ffe060"/>',
        'bun': f'<circle cx="100" cy="34" r="20" fill="{hair}" stroke="#2a2a2a" stroke-width="5"/><rect x="84" y="48" width="32" height="8" fill="{hat_colour}"/>',
        'question': f'<text x="100" y="74" {FONT} font-size="70" text-anchor="middle" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5" paint-order="stroke">?</text>',
        'none': '',
    }
    return f'''<circle cx="100" cy="100" r="96" fill="{bg}" stroke="#2a2a2a" stroke-width="6"/>
  <clipPath id="c"><circle cx="100" cy="100" r="93"/></clipPath>
  <g clip-path="url(#c)">
  <path d="M40 200 Q40 158 100 156 Q160 158 160 200 Z" fill="{hat_colour}" stroke="#2a2a2a" stroke-width="5"/>
  <rect x="54" y="60" width="92" height="96" rx="30" fill="{skin}" stroke="#2a2a2a" stroke-width="5"/>
  <path d="M54 92 Q54 56 100 56 Q146 56 146 92 L146 78 Q100 70 54 78 Z" fill="{hair}"/>
  {eyes}{mouth}{extra}
  {hats.get(hat, '')}
  </g>'''

RIDERS = [  # key, name, theme, skin, hair, hat, hat colour, extra
    ('tumbo', 1, '#7a4a2a', '#1a1008', 'safari', '#e8d8a8', ''),
    ('zuri', 1, '#8a5a3a', '#1a1008', 'ranger', '#8a7a4a', ''),
    ('baobab', 1, '#d8a888', '#c8c8c8', 'explorer', '#a07a4a', '<path d="M58 120 Q100 190 142 120 Q130 150 100 152 Q70 150 58 120 Z" fill="#e8e8e8" stroke="#2a2a2a" stroke-width="4"/><circle cx="78" cy="96" r="14" fill="none" stroke="#2a2a2a" stroke-width="4"/><circle cx="122" cy="96" r="14" fill="none" stroke="#2a2a2a" stroke-width="4"/>'),
    ('mika', 1, '#e8c89a', '#b8905a', 'ears', '#d8b07a', '<ellipse cx="78" cy="96" rx="16" ry="12" fill="#6a4a2a" opacity="0.5"/><ellipse cx="122" cy="96" rx="16" ry="12" fill="#6a4a2a" opacity="0.5"/>'),
    ('liana', 2, '#c89070', '#3a2010', 'headband', '#2a8a4a', ''),
    ('mojo', 2, '#8a5a3a', '#1a1008', 'cap', '#f0c020', ''),
    ('canopy', 2, '#e0b090', '#4a2a10', 'tricorn', '#f0c020', '<path d="M62 124 Q100 176 138 124 Q124 146 100 146 Q76 146 62 124 Z" fill="#4a2a10"/>'),
    ('tika', 2, '#a0683a', '#1a1008', 'feather', '#e0a040', '<path d="M62 110 L76 110 M124 110 L138 110" stroke="#3a70d0" stroke-width="6"/>'),
    ('finn', 3, '#f0c8b0', '#e0b040', 'beanie', '#2a6ad0', '<rect x="58" y="84" width="84" height="24" rx="12" fill="#f08020" stroke="#2a2a2a" stroke-width="4" opacity="0.9"/>'),
    ('yuki', 3, '#f0d0c0', '#2a1a10', 'earmuffs', '#f080b0', ''),
    ('pip', 3, '#f0d0c0', '#2a2a30', 'cap', '#f0a020', ''),
    ('parka', 3, '#f0c8b0', '#8a8a8a', 'hood', '#e86a20', '<circle cx="78" cy="96" r="14" fill="none" stroke="#2a2a2a" stroke-width="4"/><circle cx="122" cy="96" r="14" fill="none" stroke="#2a2a2a" stroke-width="4"/>'),
    ('ember', 4, '#f0c0a0', '#e04010', 'flame', '#e04010', ''),
    ('dan', 4, '#e0b090', '#3a2010', 'dino', '#5a9a3a', ''),
    ('mia', 4, '#c89070', '#2a1a10', 'helmet', '#f06a10', ''),
    ('ugo', 4, '#b07a50', '#2a1a10', 'bun', '#a06a3a', '<path d="M58 122 Q100 180 142 122 Q126 150 100 150 Q74 150 58 122 Z" fill="#2a1a10"/>'),
    ('random', 0, '#6a6a78', '#4a4a58', 'question', '#f0c020', ''),
]
THEME_BG = {0: '#b8b8c8', 1: '#ffc860', 2: '#8ad870', 3: '#a8d4ff', 4: '#ff8a60'}
for key, theme, skin, hair, hat, hc, extra in RIDERS:
    svg(f'portrait_{key}', 200, 200, '  ' + face(skin, hair, hat, hc, 'happy', THEME_BG[theme], extra=extra), note=f'the portrait of rider "{key}"', max_pixels=256)
for mood, file in (('fright', 'fright'), ('cry', 'cryy'), ('happy', 'face')):
    for frame in (1, 2):
        wobble = f' transform="rotate({-4 if frame == 1 else 4} 100 100)"'
        svg(f'tutorial_character_{file}_0{frame}', 200, 200, f'  <g{wobble}>' + face('#7a4a2a', '#1a1008', 'safari', '#e8d8a8', mood, '#fff4d8') + '</g>',
            note=f'the tutorial\'s guide, {mood}, frame {frame}', max_pixels=320)
HAND = '''<path d="M40 44 L40 18 Q40 8 50 8 Q60 8 60 18 L60 40 L62 36 Q70 30 76 38 L78 42 Q86 36 92 44 L94 48 Q102 44 106 54 L106 80 Q106 104 84 110 L60 110 Q42 106 34 90 L18 64 Q14 54 24 52 Q32 50 40 62 Z" fill="#fff" stroke="#2a2a2a" stroke-width="6" stroke-linejoin="round"/>'''
svg('mouse_icon_01', 120, 120, '  ' + HAND, note='a pointing hand, up')
svg('mouse_icon_02', 120, 120, '  <circle cx="50" cy="20" r="18" fill="#ffe060" opacity="0.8"/><g transform="translate(0 6) scale(0.96)">' + HAND + '</g>', note='the pointing hand, pressing')

# ---------------------------------------------------------------- tutorial pictures (600 x 600 cards)
def card(name, body, note):
    svg(name, 600, 600, f'''  <defs>{grad('sky', '#bfe6ff', '#fff4d8')}</defs>
  <rect x="6" y="14" width="588" height="580" rx="48" fill="#000" opacity="0.25"/>
  <rect x="6" y="6" width="588" height="580" rx="48" fill="#6a3a1a"/>
  <rect x="18" y="18" width="564" height="556" rx="40" fill="url(#sky)"/>
  <clipPath id="k"><rect x="18" y="18" width="564" height="556" rx="40"/></clipPath>
  <g clip-path="url(#k)">
  <path d="M18 420 Q300 380 582 420 L582 600 L18 600 Z" fill="#e8c880"/>
  {body}
  </g>''', note=note, max_pixels=512)
RIDER = '<g transform="translate({x} {y})"><rect x="-22" y="-70" width="44" height="44" rx="10" fill="#7a4a2a" stroke="#2a2a2a" stroke-width="5"/><path d="M-30 -66 Q0 -100 30 -66 Z" fill="#e8d8a8" stroke="#2a2a2a" stroke-width="5"/><rect x="-20" y="-28" width="40" height="40" rx="8" fill="#d03a2a" stroke="#2a2a2a" stroke-width="5"/><rect x="-18" y="10" width="14" height="26" fill="#c8a060" stroke="#2a2a2a" stroke-width="4"/><rect x="4" y="10" width="14" height="26" fill="#c8a060" stroke="#2a2a2a" stroke-width="4"/></g>'
ZEBRA = '<g transform="translate({x} {y})"><rect x="-80" y="-40" width="150" height="60" rx="14" fill="#f4f4f4" stroke="#2a2a2a" stroke-width="5"/><path d="M-50 -40 V20 M-20 -40 V20 M10 -40 V20 M40 -40 V20" stroke="#1c1c1c" stroke-width="10"/><rect x="60" y="-80" width="50" height="44" rx="10" fill="#f4f4f4" stroke="#2a2a2a" stroke-width="5"/><rect x="-70" y="18" width="16" height="40" fill="#f4f4f4" stroke="#2a2a2a" stroke-width="4"/><rect x="44" y="18" width="16" height="40" fill="#f4f4f4" stroke="#2a2a2a" stroke-width="4"/></g>'
ARROW = '<path d="{d}" fill="none" stroke="#2a2a2a" stroke-width="22" stroke-linecap="round" stroke-linejoin="round"/><path d="{d}" fill="none" stroke="#ffe060" stroke-width="12" stroke-linecap="round" stroke-linejoin="round"/>'
card('tuto_Drag_Img', ZEBRA.format(x=300, y=440) + RIDER.format(x=300, y=360) +
     ARROW.format(d='M150 200 L80 200 M100 180 L80 200 L100 220') + ARROW.format(d='M450 200 L520 200 M500 180 L520 200 L500 220') +
     '<g transform="translate(250 140)">' + HAND + '</g>', 'drag left and right to steer')
card('tuto_Fever_Img_0', ZEBRA.format(x=300, y=460) + RIDER.format(x=300, y=380) +
     '<rect x="90" y="90" width="420" height="44" rx="22" fill="#1a1020" stroke="#2a2a2a" stroke-width="5"/><rect x="98" y="98" width="220" height="28" rx="14" fill="#f8a020"/>'
     '<path d="M300 230 L318 270 L362 272 L328 298 L340 340 L300 316 L260 340 L272 298 L238 272 L282 270 Z" fill="#ffe060" stroke="#c8901a" stroke-width="5"/>', 'perfect landings fill the fever gauge')
card('tuto_Fever_Img_1', ZEBRA.format(x=300, y=460) + RIDER.format(x=300, y=380) +
     '<rect x="90" y="90" width="420" height="44" rx="22" fill="#1a1020" stroke="#2a2a2a" stroke-width="5"/><rect x="98" y="98" width="404" height="28" rx="14" fill="#ff4a8a"/>'
     + ''.join(f'<path d="M{x} 360 Q{x-30} 300 {x} 240 Q{x+40} 300 {x} 360 Z" fill="#ff8a20" opacity="0.8"/>' for x in (200, 300, 400)), 'a full gauge sets the fever off')
card('tuto_Fever_Img_2', ZEBRA.format(x=200, y=460) + ZEBRA.format(x=420, y=500) + RIDER.format(x=300, y=300) +
     ''.join(f'<path d="M{x} 180 L{x} 100" stroke="#ff4a8a" stroke-width="12" stroke-linecap="round" opacity="0.7"/>' for x in (240, 300, 360)), 'in the fever the rider flies over the herd')
card('tuto_CollEagle_Img_0', ZEBRA.format(x=300, y=460) + RIDER.format(x=300, y=380) +
     '<path d="M300 120 L340 160 L300 200 L260 160 Z" fill="#f02020" stroke="#2a2a2a" stroke-width="5"/><text x="300" y="178" ' + FONT + ' font-size="44" text-anchor="middle" fill="#fff">!</text>', 'a warning: the eagle is coming')
card('tuto_CollEagle_Img_1', ZEBRA.format(x=300, y=460) + RIDER.format(x=300, y=380) +
     '<g transform="translate(300 200)"><path d="M-160 0 Q-80 -60 0 0 Q80 -60 160 0 Q80 -20 0 30 Q-80 -20 -160 0 Z" fill="#6a4428" stroke="#2a2a2a" stroke-width="6"/><circle cx="0" cy="-4" r="22" fill="#f4f0e8" stroke="#2a2a2a" stroke-width="5"/><path d="M-6 10 L0 26 L6 10 Z" fill="#f0c020"/></g>', 'the eagle carries a rider off: do not jump into it')
card('tuto_CollLion_Img_0', '<circle cx="300" cy="400" r="130" fill="#4a9a3a" stroke="#2a2a2a" stroke-width="6"/><circle cx="210" cy="340" r="80" fill="#6ab84a" stroke="#2a2a2a" stroke-width="6"/><circle cx="390" cy="340" r="80" fill="#2e6a2a" stroke="#2a2a2a" stroke-width="6"/>' +
     '<circle cx="270" cy="400" r="10" fill="#ffe060"/><circle cx="330" cy="400" r="10" fill="#ffe060"/>', 'a lion hides in a bush')
card('tuto_CollLion_Img_1', '<circle cx="300" cy="430" r="120" fill="#4a9a3a" stroke="#2a2a2a" stroke-width="6"/>' +
     '<g transform="translate(300 300)"><circle r="90" fill="#7a4a1a" stroke="#2a2a2a" stroke-width="6"/><circle r="62" fill="#d9a441" stroke="#2a2a2a" stroke-width="5"/><circle cx="-22" cy="-12" r="8" fill="#2a2a2a"/><circle cx="22" cy="-12" r="8" fill="#2a2a2a"/><path d="M-30 20 Q0 50 30 20 Z" fill="#b04040" stroke="#2a2a2a" stroke-width="4"/></g>', 'landing on the bush wakes the lion')
card('tuto_CollTerrain_Img_0', ZEBRA.format(x=230, y=460) + RIDER.format(x=230, y=380) + '<rect x="400" y="200" width="90" height="260" fill="#a08a6a" stroke="#2a2a2a" stroke-width="6"/><path d="M400 260 H490 M400 330 H490 M400 400 H490" stroke="#7a6a50" stroke-width="6"/>', 'a wall ahead')
card('tuto_CollTerrain_Img_1', '<rect x="330" y="200" width="90" height="260" fill="#a08a6a" stroke="#2a2a2a" stroke-width="6"/>' + RIDER.format(x=290, y=380) +
     '<path d="M330 300 L370 260 L360 310 L400 300 L350 340 Z" fill="#ffe060" stroke="#2a2a2a" stroke-width="4"/>', 'riding into a wall ends the run')
card('tuto_WindEffect_Img_0', ZEBRA.format(x=300, y=460) + RIDER.format(x=300, y=380) + ''.join(f'<path d="M60 {y} Q200 {y-30} 340 {y}" fill="none" stroke="#fff" stroke-width="10" stroke-linecap="round" opacity="0.9"/>' for y in (160, 220, 280)), 'a wind blows from the side')
card('tuto_WindEffect_Img_1', ZEBRA.format(x=360, y=460) + RIDER.format(x=400, y=380) + ''.join(f'<path d="M60 {y} Q260 {y-30} 460 {y}" fill="none" stroke="#fff" stroke-width="10" stroke-linecap="round" opacity="0.9"/>' for y in (160, 220, 280)) + ARROW.format(d='M220 360 L320 360 M300 340 L320 360 L300 380'), 'the wind pushes the jump: steer against it')

# ---------------------------------------------------------------- the tail effects' icons
# "image0000" to "image0007" of each effect atlas ("atlas_rainbow.image0000"), the frames its icon
# animates through while its entry is centred (a sway and a pulse), and a plain white sparkle for
# the sprites that name no atlas (the code tints it). The first frame is the still icon.
EFFECT_FRAMES = 8
def icon(name, art, note):
    for k in range(EFFECT_FRAMES):
        t = 2 * math.pi * k / EFFECT_FRAMES
        moved = art if k == 0 else (f'<g transform="translate(60 60) rotate({10 * math.sin(t):.1f}) '
                                    f'scale({1 + 0.08 * math.sin(2 * t):.3f}) translate(-60 -60)">{art}</g>')
        svg(f'{name}.image{k:04d}', 120, 120, f'''  <circle cx="60" cy="63" r="54" fill="#000" opacity="0.25"/>
  <circle cx="60" cy="60" r="54" fill="#2a3050" stroke="#f0c040" stroke-width="5"/>
  {moved}''', note=note if k == 0 else f'{note}, frame {k}', max_pixels=None if k == 0 else 128)
STAR = lambda cx, cy, r, fill: 'M' + ' L'.join(f'{cx + (r if k % 2 == 0 else r*0.45)*math.sin(k*math.pi/5):.1f} {cy - (r if k % 2 == 0 else r*0.45)*math.cos(k*math.pi/5):.1f}' for k in range(10)) + ' Z'
svg('image0000', 100, 100, f'<path d="{STAR(50, 50, 46, "")}" fill="#fff"/>', note='a white sparkle (tinted by the code)')
icon('atlas_rainbow', ''.join(f'<path d="M22 80 A38 38 0 0 1 98 80" fill="none" stroke="{c}" stroke-width="7" transform="translate(0 {i*0}) scale({1 - i*0.12:.2f}) translate({i*7.5:.1f} {i*11:.1f})"/>' for i, c in enumerate(['#e84040', '#f09030', '#f0e040', '#50c050', '#4080e0', '#9050d0'])), 'the rainbow ribbon')
icon('atlas_stars', f'<path d="{STAR(60, 62, 36, "")}" fill="#f8d030" stroke="#8a5a10" stroke-width="4"/><path d="{STAR(92, 30, 12, "")}" fill="#fff8c0"/>', 'the star sparkle')
icon('atlas_leaves', '<path d="M60 22 Q98 50 66 96 Q60 100 54 96 Q22 50 60 22 Z" fill="#5ab040" stroke="#2e6a2a" stroke-width="4"/><path d="M60 30 L60 94" stroke="#2e6a2a" stroke-width="4"/>', 'the leaf swirl')
icon('atlas_snow', ''.join(f'<path d="M60 60 L{60+36*math.cos(a):.1f} {60+36*math.sin(a):.1f}" stroke="#f4f8ff" stroke-width="7" stroke-linecap="round"/>' for a in [k*math.pi/3 for k in range(6)]), 'the snowflake flurry')
icon('atlas_embers', '<path d="M60 24 Q84 52 76 76 Q70 96 60 96 Q44 96 42 78 Q40 60 52 48 Q52 62 60 64 Q58 44 60 24 Z" fill="#f06010" stroke="#7a2a08" stroke-width="4"/><circle cx="60" cy="78" r="10" fill="#f8d040"/>', 'the ember sparks')
icon('atlas_hearts', '<path d="M60 94 L28 62 Q14 44 30 32 Q46 22 60 40 Q74 22 90 32 Q106 44 92 62 Z" fill="#e83050" stroke="#7a1020" stroke-width="4" stroke-linejoin="round"/>', 'the heart pop')
icon('atlas_thunder', '<path d="M66 18 L36 66 L58 66 L50 102 L84 50 L62 50 Z" fill="#f8e020" stroke="#8a6a10" stroke-width="4" stroke-linejoin="round"/>', 'the thunder streak')

# ---------------------------------------------------------------- the title and the game's icon
LOGO_TEXT = lambda y, size, fill: f'<text x="280" y="{y}" {FONT} font-size="{size}" text-anchor="middle" fill="{fill}" stroke="#3a1a08" stroke-width="16" stroke-linejoin="round" paint-order="stroke">'
svg('title_logo', 560, 320, f'''  <defs>{grad('t', '#fff4a0', '#f08a20')}{grad('h', '#ffffff', '#d8e8ff')}</defs>
  <g transform="rotate(-4 280 160)">
  <rect x="36" y="36" width="488" height="250" rx="60" fill="#000" opacity="0.2"/>
  {LOGO_TEXT(140, 118, 'url(#t)')}HERD</text>
  {LOGO_TEXT(262, 118, 'url(#h)')}HOPPER</text>
  <path d="M86 210 V268 M150 210 V268 M214 210 V268 M278 210 V268 M342 210 V268 M406 210 V268 M470 210 V268" stroke="#1c1c1c" stroke-width="10" opacity="0.22"/>
  <path d="M442 44 Q470 8 500 30 Q520 46 508 70" fill="none" stroke="#3a1a08" stroke-width="14" stroke-linecap="round"/>
  <path d="M442 44 Q470 8 500 30 Q520 46 508 70" fill="none" stroke="#ffe060" stroke-width="6" stroke-linecap="round" stroke-dasharray="12 10"/>
  <path d="M508 70 L496 62 L520 58 Z" fill="#ffe060" stroke="#3a1a08" stroke-width="4"/>
  </g>''', note='the logo: "Herd Hopper" in chunky gold and white letters with a hop arc')
svg('title_back', 720, 1280, f'''  <defs>{grad('sky', '#ff9a4a', '#ffe6a0')}{grad('gr', '#e8b860', '#c88a3a')}</defs>
  <rect width="720" height="1280" fill="url(#sky)"/>
  <circle cx="360" cy="780" r="190" fill="#fff4c0" opacity="0.9"/>
  <circle cx="360" cy="780" r="260" fill="#fff4c0" opacity="0.25"/>
  <path d="M0 820 Q180 760 360 810 Q540 760 720 810 L720 1280 L0 1280 Z" fill="#d89a4a"/>
  <path d="M0 900 Q200 850 400 900 Q580 860 720 890 L720 1280 L0 1280 Z" fill="url(#gr)"/>
  <g fill="#5a3a1a">
    <rect x="96" y="700" width="14" height="140"/><path d="M20 706 Q104 640 190 706 Q104 690 20 706 Z"/>
    <rect x="600" y="730" width="12" height="110"/><path d="M530 736 Q606 676 680 736 Q606 722 530 736 Z"/>
  </g>
  <g fill="#3a2410" opacity="0.85">
    <path d="M180 880 h90 v-30 h20 v-24 h24 v20 h-10 v34 h-10 v40 h-14 v-34 h-60 v34 h-14 v-34 h-16 z"/>
    <path d="M420 900 h70 v-26 h16 v-20 h20 v16 h-8 v30 h-8 v34 h-12 v-30 h-48 v30 h-12 v-30 h-12 z"/>
    <path d="M300 930 h120 v-44 h24 v-30 h34 v26 h-12 v48 h-14 v50 h-18 v-44 h-84 v44 h-18 v-44 h-22 z"/>
  </g>
  <path d="M0 1040 Q360 980 720 1040 L720 1280 L0 1280 Z" fill="#b8782a"/>
  <g fill="#8a5a20" opacity="0.6"><path d="M60 1100 l10 -30 l10 30 z M140 1130 l8 -24 l8 24 z M560 1110 l10 -30 l10 30 z M640 1150 l8 -24 l8 24 z M330 1170 l10 -28 l10 28 z"/></g>''',
    note='the title\'s Savanna at sunset: the sun low over hills, acacias and a herd in silhouette', max_pixels=1280)
svg('app_icon', 256, 256, f'''  <defs>{grad('b', '#ffc860', '#f06a10')}</defs>
  <rect x="8" y="8" width="240" height="240" rx="56" fill="url(#b)" stroke="#6a3a1a" stroke-width="8"/>
  <g transform="translate(128 150)">
    <rect x="-64" y="-30" width="110" height="54" rx="12" fill="#f4f4f4" stroke="#1c1c1c" stroke-width="6"/>
    <path d="M-40 -30 V24 M-14 -30 V24 M12 -30 V24" stroke="#1c1c1c" stroke-width="9"/>
    <rect x="34" y="-70" width="44" height="40" rx="8" fill="#f4f4f4" stroke="#1c1c1c" stroke-width="6"/>
    <rect x="-56" y="22" width="14" height="34" fill="#f4f4f4" stroke="#1c1c1c" stroke-width="5"/><rect x="22" y="22" width="14" height="34" fill="#f4f4f4" stroke="#1c1c1c" stroke-width="5"/>
  </g>
  <path d="M40 96 Q100 10 176 60" fill="none" stroke="#fff" stroke-width="10" stroke-linecap="round" stroke-dasharray="16 12"/>
  <circle cx="190" cy="64" r="18" fill="#d03a2a" stroke="#1c1c1c" stroke-width="6"/>''', note='the game\'s icon: a zebra and the arc of a hop')

print(f"{len(written)} SVG sources written to {os.path.normpath(OUT)}", file=sys.stderr)
