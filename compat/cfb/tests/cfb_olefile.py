#!/usr/bin/python3
"""Reads or patches a compound file with python3-olefile, for the interoperability tests.

  cfb_olefile.py list FILE          one line per element: "D<TAB>path" or "S<TAB>path<TAB>size<TAB>crc32"
  cfb_olefile.py write FILE PATH HEX  overwrites the stream PATH (same size) through olefile's writer
"""
import sys
import zlib

try:
    import olefile
except ImportError:
    sys.stderr.write("python3-olefile is not installed (scripts/setup.sh installs it)\n")
    sys.exit(3)


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "list":
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
        # A walk over the parsed tree: looking each path up again costs olefile a
        # scan of all siblings, which is slow for thousands of them.
        work = [(ole.root, "")]
        while work:
            storage, prefix = work.pop()
            for kid in storage.kids:
                name = prefix + kid.name
                if kid.entry_type == olefile.STGTY_STORAGE:
                    sys.stdout.write("D\t%s\n" % name)
                    work.append((kid, name + "/"))
                else:
                    data = ole._open(kid.isectStart, kid.size).read()
                    if len(data) != kid.size:
                        sys.stderr.write("short stream %s\n" % name)
                        sys.exit(4)
                    sys.stdout.write("S\t%s\t%d\t%08x\n" % (name, len(data), zlib.crc32(data) & 0xFFFFFFFF))
        ole.close()
    elif command == "write":
        ole = olefile.OleFileIO(path, write_mode=True)
        ole.write_stream(sys.argv[3], bytes.fromhex(sys.argv[4]))
        ole.close()
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
