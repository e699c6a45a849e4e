#!/usr/bin/env python3
"""Installs the build into a scratch folder as a package would (DESTDIR, prefix /usr), checks what
the menu, the file manager and man find there, then makes the Debian package with CPack and checks
its fields and contents against the same files.

    check_package.py BUILD_DIR VERSION WITH_BATCH(0|1)
"""
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

BUILD, VERSION, WITH_BATCH = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)
    return ok


def run(args, **kw):
    # No tool may wait for input, and one that hangs is named rather than timing the test out.
    return subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          timeout=150, **kw)


def expected_files():
    files = {
        "usr/bin/velmora",
        "usr/share/applications/velmora.desktop",
        "usr/share/mime/packages/velmora.xml",
        "usr/share/icons/hicolor/scalable/apps/velmora.svg",
        "usr/share/man/man1/velmora.1.gz",
        "usr/share/doc/velmora/README.md",
        "usr/share/doc/velmora/copyright",
        "usr/share/doc/velmora/changelog.gz",
    }
    files |= {f"usr/share/icons/hicolor/{s}x{s}/apps/velmora.png" for s in ICON_SIZES}
    if WITH_BATCH:
        files |= {"usr/bin/velmora-batch", "usr/share/man/man1/velmora-batch.1.gz"}
    return files


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def check_install(root):
    env = dict(os.environ, DESTDIR=root)
    result = run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=env)
    if not check(result.returncode == 0, "cmake --install: " + result.stderr.strip()):
        return set()
    found = {
        os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs
    }
    check(found == expected_files(),
          f"installed files: missing {sorted(expected_files() - found)}, "
          f"unexpected {sorted(found - expected_files())}")
    share = os.path.join(root, "usr/share")

    for program in ("velmora", "velmora-batch") if WITH_BATCH else ("velmora",):
        check(os.access(os.path.join(root, "usr/bin", program), os.X_OK),
              f"{program} is not executable")
    for size in ICON_SIZES:
        png = f"{share}/icons/hicolor/{size}x{size}/apps/velmora.png"
        if os.path.exists(png):
            check(png_size(png) == (size, size), f"{png}: a {png_size(png)} PNG")
    ET.parse(f"{share}/icons/hicolor/scalable/apps/velmora.svg")

    # The MIME type is well-formed and is the type the desktop entry opens.
    mime = ET.parse(f"{share}/mime/packages/velmora.xml").getroot()
    types = {t.get("type"): t for t in mime.iter(MIME_NS + "mime-type")}
    analysis = types.get("application/x-velmora-analysis")
    if check(analysis is not None, "velmora.xml does not define application/x-velmora-analysis"):
        check([g.get("pattern") for g in analysis.iter(MIME_NS + "glob")] == ["*.velmora"],
              "the analysis type's glob is not *.velmora")

    desktop = f"{share}/applications/velmora.desktop"
    if shutil.which("desktop-file-validate"):
        result = run(["desktop-file-validate", desktop])
        check(result.returncode == 0 and not result.stdout.strip(),
              "desktop-file-validate: " + result.stdout.strip())
    else:
        print("desktop-file-validate is not installed: the entry is not validated")
    entry = desktop_entry(desktop)
    check(entry.get("Exec", "").split()[0] == "velmora", "Exec does not start velmora")
    check(entry.get("Icon") == "velmora", "Icon is not the installed icon's name")
    check("application/x-velmora-analysis" in entry.get("MimeType", "").split(";"),
          "the entry does not open analysis files")
    check("Science" in entry.get("Categories", "").split(";"), "the entry is not under Science")
    check("GenericName[ru]" in entry and "Comment[ru]" in entry, "no Russian name or comment")

    # The manual pages render without a warning, as man shows them.
    for page in ("velmora", "velmora-batch") if WITH_BATCH else ("velmora",):
        path = f"{share}/man/man1/{page}.1.gz"
        with gzip.open(path, "rt", encoding="utf-8") as f:
            check(f.readline().startswith(".\\\""), f"{page}.1.gz is not a manual page")
        if shutil.which("man"):
            result = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path],
                         env=dict(os.environ, MANROFFSEQ="", MANWIDTH="80", LC_ALL="C.UTF-8"))
        elif shutil.which("groff"):
            result = run(["sh", "-c", f"gzip -dc '{path}' | groff -man -Tutf8 -ww -z"])
        else:
            print("neither man nor groff is installed: the manual pages are not rendered")
            continue
        check(result.returncode == 0 and not result.stderr.strip(),
              f"{page}.1 renders with warnings: {result.stderr.strip()}")

    with gzip.open(f"{share}/doc/velmora/changelog.gz", "rt", encoding="utf-8") as f:
        head = f.readline()
    check(head.startswith(f"velmora ({VERSION}) "), f"the changelog's newest entry: {head!r}")
    return found


def check_package(work, installed):
    result = run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "DEB",
                  "-B", work])
    if not check(result.returncode == 0, "cpack: " + result.stdout[-2000:] + result.stderr):
        return
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    deb = os.path.join(work, f"velmora_{VERSION}_{arch}.deb")
    if not check(os.path.exists(deb), f"no {os.path.basename(deb)} in {os.listdir(work)}"):
        return

    def field(name):
        return run(["dpkg-deb", "-f", deb, name]).stdout.strip()

    check(field("Package") == "velmora", "Package: " + field("Package"))
    check(field("Version") == VERSION, "Version: " + field("Version"))
    check(field("Section") == "science", "Section: " + field("Section"))
    check(field("Architecture") == arch, "Architecture: " + field("Architecture"))
    depends = {d.strip().split()[0] for d in field("Depends").split(",") if d.strip()}
    for needed in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                   "libqt6svg6", "libsqlite3-0", "libzip4", "libexpat1", "libgsf-1-114",
                   "qt6-qpa-plugins", "qt6-translations-l10n", "fonts-dejavu-core"):
        check(needed in depends, f"Depends lacks {needed}: {field('Depends')}")
    # xdg-open under a bare window manager opens a .velmora file through mimetype.
    recommends = {d.strip().split()[0] for d in field("Recommends").split(",") if d.strip()}
    for wanted in ("qt6-wayland", "libfile-mimeinfo-perl"):
        check(wanted in recommends, f"Recommends lacks {wanted}: {field('Recommends')}")
    control = run(["sh", "-c", f"dpkg-deb --ctrl-tarfile '{deb}' | tar -t"]).stdout.split()
    check(not any(s in c for c in control for s in ("postinst", "prerm", "postrm", "preinst")),
          f"maintainer scripts in the package: {control}")

    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    files = {line.split()[-1].lstrip("./") for line in listing if not line.startswith("d")}
    check(files == installed, f"the package holds {sorted(files ^ installed)} unlike the install")
    owners = {line.split()[1] for line in listing}
    check(owners == {"root/root"}, f"owners in the package: {owners}")
    for line in listing:
        mode, name = line.split()[0], line.split()[-1]
        expected = "drwxr-xr-x" if name.endswith("/") else \
            "-rwxr-xr-x" if "/bin/" in name else "-rw-r--r--"
        check(mode == expected, f"{name}: {mode}")


def main():
    with tempfile.TemporaryDirectory(prefix="velmora-package-") as work:
        installed = check_install(os.path.join(work, "root"))
        if installed:
            check_package(os.path.join(work, "deb"), installed)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("the install and the package hold what they should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
