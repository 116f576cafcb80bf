#!/usr/bin/python3
"""Reads or patches a compound file with python3-olefile, for the interoperability tests.

  cfb_olefile.py list FILE          one line per element: "D<TAB>path" or "S<TAB>path<TAB>size<TAB>crc32"
  cfb_olefile.py list-each FILE...  for each file "F<TAB>file", then its listing or "E<TAB>why it failed"
  cfb_olefile.py kids FILE          the root's elements in olefile's order, read with its default
                                    tolerance: "path<TAB>size<TAB>crc32", and the crc32 of what
                                    olefile opens by that name
  cfb_olefile.py write FILE PATH HEX  overwrites the stream PATH (same size) through olefile's writer
"""
import sys
import zlib

try:
    import olefile
except ImportError:
    sys.stderr.write("python3-olefile is not installed (scripts/setup.sh installs it)\n")
    sys.exit(3)


def listing(path, out):
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    # A walk over the parsed tree: looking each path up again costs olefile a
    # scan of all siblings, which is slow for thousands of them.
    work = [(ole.root, "")]
    while work:
        storage, prefix = work.pop()
        for kid in storage.kids:
            name = prefix + kid.name
            if kid.entry_type == olefile.STGTY_STORAGE:
                out.write("D\t%s\n" % name)
                work.append((kid, name + "/"))
            else:
                data = ole._open(kid.isectStart, kid.size).read()
                if len(data) != kid.size:
                    raise IOError("short stream %s" % name)
                out.write("S\t%s\t%d\t%08x\n" % (name, len(data), crc(data)))
    ole.close()


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "list":
        try:
            listing(path, sys.stdout)
        except IOError as error:
            sys.stderr.write("%s\n" % error)
            sys.exit(4)
    elif command == "list-each":
        for each in sys.argv[2:]:
            sys.stdout.write("F\t%s\n" % each)
            try:
                listing(each, sys.stdout)
            except Exception as error:  # a file that does not open is what the caller asks about
                sys.stdout.write("E\t%s\n" % str(error).replace("\n", " "))
    elif command == "kids":
        ole = olefile.OleFileIO(path)
        for kid in ole.root.kids:
            own = ole._open(kid.isectStart, kid.size).read()
            by_name = ole.openstream(kid.name).read()
            sys.stdout.write("%s\t%d\t%08x\t%08x\n" % (kid.name, kid.size, crc(own), crc(by_name)))
        ole.close()
    elif command == "write":
        ole = olefile.OleFileIO(path, write_mode=True)
        ole.write_stream(sys.argv[3], bytes.fromhex(sys.argv[4]))
        ole.close()
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
