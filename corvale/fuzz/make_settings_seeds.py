#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz programs whose files are in the settings
format (corvale/fuzz/corpus/input, translation, settings, storage and material):
small files of the kinds each reader is given, well-formed and not, made here."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

SEEDS = {
    "input": {
        "actions": 'left: "kb_a, kb_left, ga_leftx";\n'
                   'jump: "kb_space, gb_a, mb_left";\n'
                   'move: "va(kb_d, kb_a), va(gb_dpright, gb_dpleft)";\n'
                   'shift: kb_left_shift;\n'
                   'pad: "gb[1]_start, ga[2]_righty, gb[5]_a";\n'
                   'look: "ma_x, ma_y";\n'
                   'numbers: "kb_40, kb_-5, mb_4, ga_1";\n',
        "malformed": 'bad: "va(ma_x, kb_a), kb_b";\n'
                     'trailing: "kb_a,";\n'
                     'fraction: "kb_1.5, gb[x]_a, gb[2_a";\n'
                     'unknown: "zz_top, kb_nosuchkey, mb_wheel";\n'
                     'nested: "va(va(kb_a, kb_b), kb_c)";\n',
        "twice": 'fire: "kb_f";\nfire: "mb_right, gb_x";\nempty: "";\n',
    },
    "translation": {
        "german": 'title: "Duomerge";\nwinner: "Spieler gewinnt";\nrestart: "Eingabe: neues Spiel";\n'
                  'extra: "\xc3\xbc\xc3\xb6\xc3\xa4";\n',
        "partial-then-error": 'winner: Gewinner;\nscore: "Punkte"\nrestart: "never read";\n',
        "comments": '// only comments\n\n// and blank lines\ntitle: "a // b";\n',
    },
    "settings": {
        "full": 'window.width: 810;\nwindow.height: 450;\nwindow.title: "Duomerge";\nwindow.x: 10;\n'
                'window.y: centered;\nwindow.display: 1;\nwindow.resizable: true;\nfullscreen: false;\n'
                'vsync: -1;\nupdatesPerSecond: auto;\nmaxTimersCount: 0;\nlog.level: warning;\n'
                'log.enabled: 1;\ngl.defaultTextureAnisotropy: 8;\ngl.outputColorProfile: sRGB;\n'
                'vfs.mount: "mods;;extra";\nlocale: en_US;\nlocalePath: "locale";\nfont.size: 16;\n'
                'events.controllerAxisThreshold: 32639;\ngl.shaderCache.enabled: 1;\n',
        "trusted-keys": 'SDL2.path: "lib/libSDL2.so";\nFreeType.path: auto;\nlog.file: "game.log";\n'
                        'SDL2Image.path: libSDL2_image-2.0.so.0;\n',
        "odd-values": 'window.x: 99999999999;\nupdatesPerSecond: -3;\nmaxTimersCount: 4294967296;\n'
                      'gl.defaultTextureAnisotropy: nan;\nlog.level: Debug;\ngl.outputColorProfile: Gamma25;\n'
                      'vfs.mount: ";;";\nwindow.width: "";\n',
        "error": 'window.width: 800;\nwindow.title: My Game;\nwindow.height: 600;\n',
    },
    "storage": {
        "scores": 'best: 2048;\nplayer: "Player One";\nvolume: 0.5;\ncolour: [1, 0.5, 0, 1];\n',
        "uncarried": 'quoted: "a // b";\nbare: true;\nvector: [1 2, 3];\nsemi: ";";\n',
        "unterminated": 'best: 16;\nplayer: "open\n',
    },
    "material": {
        "textured": 'name: "stone";\nbaseColor: "t.tga";\nnormalTexture: "maps/t.tga";\n'
                    'roughnessMetallicTexture: "t.tga";\nemission: [1, 0.5, 0, 1];\nroughnessFactor: 0.5;\n'
                    'metallicFactor: 0;\nblendMode: Transparent;\nparallaxMode: 2;\nuseFog: 1;\n'
                    'textureTransformation: [1, 0, 0, 0, 1, 0, 0.5, 0.5, 1];\n',
        "refused": 'baseColorTexture: "../outside.tga";\nemissionTexture: "/etc/passwd";\n'
                   'normal: "bad.png";\nbaseColor: [1, 0, 0];\nopacity: [1, 2, 3];\nshadowFilter: [1];\n'
                   'alphaTestThreshold: half;\nblendMode: 1.5;\nuseShadows: x;\n',
        "entity": 'model: "ship.gltf";\nposition: [1, 2, 3];\nscale: 2;\nname: "Ship";\n',
        "error": 'name: "broken";\nbaseColor "t.tga";\n',
    },
}


def main():
    for kind, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", kind)
        os.makedirs(folder, exist_ok=True)
        for name, text in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(text.encode("latin-1"))


if __name__ == "__main__":
    main()
