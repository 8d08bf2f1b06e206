"""A second, independent codec for Steam's binary key-value files: Debian's python3-vdf.

  read FILE        prints the tree vdf.binary_loads reads from FILE, in the typed form below
  write JSON OUT   writes vdf.binary_dumps of the tree that the typed form in JSON describes

Typed form: a map is ["map", [[key, value], ...]] in file order; the other values are
["string", text], ["int32", n], ["float", bit pattern], ["pointer", n], ["color", n],
["uint64", n] and ["int64", n], with pointers and colors unsigned. Wide strings read as
strings, since the module makes no difference between the two.
"""

import json
import struct
import sys

import vdf


def typed(value):
    if isinstance(value, dict):
        return ["map", [[key, typed(item)] for key, item in value.items()]]
    # The module's number classes derive from int: test them before plain ints.
    for kind, name in ((vdf.UINT_64, "uint64"), (vdf.INT_64, "int64")):
        if isinstance(value, kind):
            return [name, int(value)]
    for kind, name in ((vdf.POINTER, "pointer"), (vdf.COLOR, "color")):
        if isinstance(value, kind):
            return [name, int(value) & 0xFFFFFFFF]
    if isinstance(value, float):
        return ["float", struct.unpack("<I", struct.pack("<f", value))[0]]
    if isinstance(value, int):
        return ["int32", value]
    if isinstance(value, str):
        return ["string", value]
    raise TypeError("unexpected value %r" % (value,))


def signed32(number):
    return number - (1 << 32) if number >= 1 << 31 else number


def untyped(value):
    kind, payload = value
    if kind == "map":
        return {key: untyped(item) for key, item in payload}
    if kind == "float":
        return struct.unpack("<f", struct.pack("<I", payload))[0]
    builders = {
        "string": str,
        "int32": int,
        "pointer": lambda number: vdf.POINTER(signed32(number)),
        "color": lambda number: vdf.COLOR(signed32(number)),
        "uint64": vdf.UINT_64,
        "int64": vdf.INT_64,
    }
    return builders[kind](payload)


def main(arguments):
    if arguments[:1] == ["read"] and len(arguments) == 2:
        with open(arguments[1], "rb") as source:
            json.dump(typed(vdf.binary_loads(source.read())), sys.stdout)
        return 0
    if arguments[:1] == ["write"] and len(arguments) == 3:
        with open(arguments[1], encoding="utf-8") as source:
            tree = untyped(json.load(source))
        with open(arguments[2], "wb") as target:
            target.write(vdf.binary_dumps(tree))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
