#!/usr/bin/python3
"""Reads back what a Windows executable carries: the icon, the manifest and the version record,
and the DLLs it needs, which must all be the system's own. Usage: check_exe.py EXE NAME"""

import sys

import pefile

SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "oleacc.dll",
    "oleaut32.dll", "ole32.dll", "shell32.dll", "user32.dll", "uxtheme.dll", "ws2_32.dll",
}


def fail(message):
    print(f"{sys.argv[1]}: {message}")
    sys.exit(1)


def resources(pe, type_id):
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == type_id:
            return entry.directory.entries
    return []


def data_of(pe, entry):
    leaf = entry.directory.entries[0].data.struct
    return pe.get_data(leaf.OffsetToData, leaf.Size)


def main():
    path, name = sys.argv[1], sys.argv[2]
    pe = pefile.PE(path)

    imported = {e.dll.decode().lower() for e in pe.DIRECTORY_ENTRY_IMPORT}
    foreign = sorted(imported - SYSTEM_DLLS)
    if foreign:
        fail(f"needs DLLs that Windows does not have: {', '.join(foreign)}")

    icons = [e for e in resources(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
             if e.name is not None and str(e.name) == "MAINICON"]
    if not icons:
        fail("no icon group MAINICON")
    group = data_of(pe, icons[0])
    count = int.from_bytes(group[4:6], "little")
    width, height, colours = group[6], group[7], group[8]
    bits = int.from_bytes(group[12:14], "little")
    if (count, width, height, colours, bits) != (1, 32, 32, 16, 4):
        fail(f"icon is not one 32x32 image in 16 colours: {count} {width}x{height} {colours} {bits}")

    manifests = resources(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"])
    manifest = data_of(pe, manifests[0]).decode() if manifests else ""
    for needed in ("PerMonitorV2", "Microsoft.Windows.Common-Controls",
                   'name="TextToDuRvAnIk" version="1.0.1.5"'):
        if needed not in manifest:
            fail(f"manifest lacks {needed}")

    fixed = pe.VS_FIXEDFILEINFO[0]
    expected = {
        "FileVersionMS": 0x00010000, "FileVersionLS": 0x00010005,
        "ProductVersionMS": 0x00010000, "ProductVersionLS": 0x00010005,
        "FileFlagsMask": 0x3F, "FileFlags": 0, "FileOS": 0x4, "FileType": 0x1,
        "FileSubtype": 0, "FileDateMS": 0, "FileDateLS": 0,
    }
    for field, value in expected.items():
        if getattr(fixed, field) != value:
            fail(f"{field} is {getattr(fixed, field):#x}, not {value:#x}")

    strings, translations = {}, []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                if table.LangID != b"040704E4" and table.LangID != b"040704e4":
                    fail(f"string block {table.LangID} is not 040704E4")
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry.get(b"Translation"))
    wanted = {
        "FileDescription": "Converts Plain Text to DuRvAnIk Sourcecode",
        "FileVersion": "1.0.1.5",
        "ProductName": "Text to DuRvAnIk",
        "ProductVersion": "1.0",
        "Comments": "",
        "InternalName": name,
        "OriginalFilename": name + ".exe",
    }
    for key, value in wanted.items():
        if strings.get(key) != value:
            fail(f"{key} is {strings.get(key)!r}, not {value!r}")
    for key in ("CompanyName", "LegalCopyright", "LegalTrademarks"):
        if not strings.get(key):
            fail(f"{key} is empty")
    if translations not in ([b"0x0407 0x04e4"], ["0x0407 0x04e4"]):
        fail(f"translation is {translations}, not 0x407/1252")
    print(f"{path}: icon, manifest and version record as expected; system DLLs only")


if __name__ == "__main__":
    main()
