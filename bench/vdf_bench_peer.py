"""The python3-vdf side of bench/vdf_bench.sh.

  generate FILE COUNT        writes a shortcuts.vdf of COUNT shortcuts shaped like Steam's
  roundtrip IN OUT RUNS      prints the best of RUNS processor times, in milliseconds, of
                             vdf.binary_loads + vdf.binary_dumps of IN, and writes the result to OUT
"""

import sys
import time

import vdf

WORDS = ["Dragon", "Quest", "Légende", "Night", "城", "Ruins", "Star", "Forge", "Ωmega", "Tales"]


def shortcut(index):
    name = "%s %s %d" % (WORDS[index % len(WORDS)], WORDS[index * 7 % len(WORDS)], index)
    folder = "/home/deck/Games/%s/drive_c/Program Files/%s" % (name, name)
    return {
        "appid": -(1 << 31) + (index * 2654435761) % (1 << 31),
        "AppName": name,
        "Exe": '"/usr/bin/lutris"',
        "StartDir": '"%s/"' % folder,
        "icon": "/home/deck/.local/share/lutris/coverart/game-%d.jpg" % index,
        "ShortcutPath": "",
        "LaunchOptions": "lutris:rungameid/%d" % index,
        "IsHidden": 0,
        "AllowDesktopConfig": 1,
        "AllowOverlay": 1,
        "OpenVR": 0,
        "Devkit": 0,
        "DevkitGameID": "",
        "DevkitOverrideAppID": 0,
        "LastPlayTime": 1700000000 + index,
        "FlatpakAppID": "",
        "sortas": "",
        "tags": {str(tag): WORDS[(index + tag) % len(WORDS)] for tag in range(index % 4)},
    }


def generate(path, count):
    tree = {"shortcuts": {str(index): shortcut(index) for index in range(count)}}
    with open(path, "wb") as target:
        target.write(vdf.binary_dumps(tree))


def roundtrip(source_path, target_path, runs):
    with open(source_path, "rb") as source:
        data = source.read()
    best = None
    for _ in range(runs):
        start = time.process_time()
        written = vdf.binary_dumps(vdf.binary_loads(data))
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    with open(target_path, "wb") as target:
        target.write(written)
    print("%.2f" % (best * 1000))


def main(arguments):
    if arguments[:1] == ["generate"] and len(arguments) == 3:
        generate(arguments[1], int(arguments[2]))
    elif arguments[:1] == ["roundtrip"] and len(arguments) == 4:
        roundtrip(arguments[1], arguments[2], int(arguments[3]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
