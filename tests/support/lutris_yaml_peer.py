"""Lutris's own writer and reader of its game files, for tests: Debian's python3-yaml, called
the way Lutris calls it.

  dump JSON OUT   writes yaml.safe_dump(config, default_flow_style=False) of the JSON object
                  to OUT, in UTF-8, as Lutris saves a game's configuration
  load FILE       prints as JSON what yaml.safe_load reads from FILE, as Lutris loads it
"""

import json
import sys

import yaml


def main(arguments):
    if arguments[:1] == ["dump"] and len(arguments) == 3:
        with open(arguments[2], "w", encoding="utf-8") as out:
            out.write(yaml.safe_dump(json.loads(arguments[1]), default_flow_style=False))
        return 0
    if arguments[:1] == ["load"] and len(arguments) == 2:
        with open(arguments[1], "r", encoding="utf-8") as game_file:
            json.dump(yaml.safe_load(game_file), sys.stdout)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
