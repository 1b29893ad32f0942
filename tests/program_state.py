#!/usr/bin/env python3
"""The processor state as the program's settings file keeps it ("filterState":
the framework's base-64 text of a memory block), for the program tests.

  program_state.py encode ID VALUE   a state holding one parameter value, as settings text
  program_state.py settings ID VALUE a whole settings file holding that state
  program_state.py settings ID VALUE N   the same with an N-sample stereo donor in slot A
  program_state.py params FILE       the parameter text of the state in a settings file
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def encode(data: bytes) -> str:
    # Six bits a character, the bits of the bytes read from the lowest up.
    number = int.from_bytes(data, "little")
    count = len(data) * 8 // 6 + 3
    return str(len(data)) + "." + "".join(ALPHABET[(number >> (6 * i)) & 63] for i in range(count))


def decode(text: str) -> bytes:
    size, characters = text.split(".", 1)
    number = 0
    for i, character in enumerate(characters):
        number |= ALPHABET.index(character) << (6 * i)
    size = int(size)
    return (number & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def parameter_state(parameter_id: str, value: str, donor_samples: int = 0) -> bytes:
    # The length of the parameter text, then the text; with a donor, the editor
    # size, the active slot and the three slot records (count, channels, samples).
    text = f'<Parameters><PARAM id="{parameter_id}" value="{value}"/></Parameters>'.encode()
    blob = struct.pack("<i", len(text)) + text
    if donor_samples > 0:
        ramp = struct.pack(f"<{donor_samples}f", *(i / donor_samples for i in range(donor_samples)))
        blob += struct.pack("<iii", 548, 630, 0) + struct.pack("<ii", donor_samples, 2) + ramp + ramp
        blob += struct.pack("<ii", 0, 0)
    return blob


def stored_parameters(settings_file: str) -> str:
    root = ElementTree.parse(settings_file).getroot()
    for entry in root.iter("VALUE"):
        if entry.get("name") == "filterState":
            blob = decode(entry.get("val"))
            (length,) = struct.unpack("<i", blob[:4])
            return blob[4:4 + length].decode()
    sys.exit("no filterState in " + settings_file)


def main():
    command = sys.argv[1]
    if command == "encode":
        print(encode(parameter_state(sys.argv[2], sys.argv[3])))
    elif command == "settings":
        print('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
              f'  <VALUE name="filterState" val="{encode(parameter_state(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:5])))}"/>\n'
              '</PROPERTIES>')
    elif command == "params":
        print(stored_parameters(sys.argv[2]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
