#!/usr/bin/env python3
"""Writes a first icon manifest from an installed Tango icon theme.

Run once; the manifest it writes is committed and then tuned by hand, so
that the archive names stay the same from one build to the next even when
the theme package changes. Each line reads

    Category<TAB>context/icon-name<TAB>archive-name.ico

Only real files are taken (the theme's symbolic links are old aliases of
the same pictures), and only icons the theme has at both 16x16 and 32x32.
Archive names are at most 20 bytes with the ".ico"; the Library shows
names of up to 11 characters whole, so the short forms aim for that.

usage: make_manifest.py [THEME_DIR] > data/icons/manifest.tsv
"""

import os
import sys

# Longer prefixes first: the first that matches is replaced.
PREFIXES = [
    ("preferences-desktop-", "pref-"),
    ("preferences-system-", "pref-sys-"),
    ("preferences-", "pref-"),
    ("applications-", "apps-"),
    ("accessories-", ""),
    ("application-x-", ""),
    ("x-office-", "office-"),
    ("internet-", ""),
    ("utilities-", ""),
    ("format-justify-", "justify-"),
    ("format-text-", "text-"),
    ("format-indent-", "indent-"),
    ("media-playback-", "media-"),
    ("network-", "net-"),
    ("emblem-", "emblem-"),
    ("weather-", ""),
    ("audio-volume-", "volume-"),
    ("software-update-", "update-"),
]
WORDS = [
    ("-x-generic", ""),
    ("-template", "-tpl"),
    ("-receive", "-recv"),
    ("-transmit", "-send"),
    ("-background", "-bg"),
]


def short_name(name):
    for old, new in PREFIXES:
        if name.startswith(old):
            name = new + name[len(old):]
            break
    for old, new in WORDS:
        name = name.replace(old, new)
    return name[:16]


def category(context, name):
    if name.startswith("go-"):
        return "Arrows"
    if name.startswith(("media-", "audio-volume-")) and context != "devices":
        return "Media"
    if name.startswith("weather-"):
        return "Weather"
    if name.startswith(("mail-", "internet-mail", "internet-news", "internet-group-chat")):
        return "Mail"
    if name.startswith("format-"):
        return "Formatting"
    if name.startswith("preferences-"):
        return "Settings"
    if name.startswith("network-") or name in ("folder-remote", "preferences-system-network-proxy"):
        return "Network"
    return {
        "actions": "Actions",
        "apps": "Applications",
        "categories": "Applications",
        "devices": "Devices",
        "emblems": "Emblems",
        "emotes": "Emotes",
        "mimetypes": "File Types",
        "places": "Places",
        "status": "Status",
    }.get(context)


def main():
    theme = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/icons/Tango"
    rows = []
    taken = set()
    big = os.path.join(theme, "32x32")
    for context in sorted(os.listdir(big)):
        folder = os.path.join(big, context)
        for file in sorted(os.listdir(folder)):
            path = os.path.join(folder, file)
            small = os.path.join(theme, "16x16", context, file)
            if not file.endswith(".png") or os.path.islink(path) or not os.path.isfile(small):
                continue
            name = file[:-4]
            cat = category(context, name)
            if cat is None:
                continue
            base = short_name(name)
            candidate, n = base, 2
            while candidate.lower() in taken:
                candidate = base[: 16 - len(str(n))] + str(n)
                n += 1
            taken.add(candidate.lower())
            rows.append((cat, context + "/" + name, candidate + ".ico"))
    print("# category\tsource (context/name in the Tango theme)\tname in icon.lib")
    for row in sorted(rows):
        print("\t".join(row))


if __name__ == "__main__":
    main()
