#!/usr/bin/env python3
"""The engine starts without GTK, WebKit and what they bring, and without
libcurl and its TLS, Kerberos and LDAP libraries: those are the browser
pop-up's and the HTTP downloads', in modules loaded on the first page and the
first download. Reads the shared libraries the dynamic loader maps for the
executable (ldd) and for each module, so a link that pulls them back into the
engine fails here.

Usage: start_libraries.py <qxengine> <pop-up module> <HTTP module>
"""
import subprocess
import sys

BROWSER = ("libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libgdk-3", "libgst", "libsoup")
HTTP = ("libcurl", "libssl", "libcrypto", "libgnutls", "libgssapi_krb5", "libkrb5", "libldap", "libssh2", "librtmp")


def libraries(path):
    out = subprocess.run(["ldd", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=True).stdout
    names = [line.split()[0].rsplit("/", 1)[-1] for line in out.splitlines() if line.strip()]
    if any("not found" in line for line in out.splitlines()):
        sys.exit("%s: a library is missing:\n%s" % (path, out))
    return names


def main():
    engine, module, http = sys.argv[1], sys.argv[2], sys.argv[3]
    started = libraries(engine)
    # The reading itself works: the engine's own window library is there.
    if not any(name.startswith("libSDL2") for name in started):
        sys.exit("ldd of %s does not list SDL2: %r" % (engine, started))
    for what, names in (("pop-up's", BROWSER), ("HTTP downloads'", HTTP)):
        pulled = [name for name in started if name.startswith(names)]
        if pulled:
            sys.exit("the engine loads the %s libraries at start: %r" % (what, pulled))
    # And the modules do carry them, so the pop-up and downloads still have them.
    for path, wanted_names in ((module, ("libwebkit2gtk", "libgtk-3")), (http, ("libcurl",))):
        carried = libraries(path)
        for wanted in wanted_names:
            if not any(name.startswith(wanted) for name in carried):
                sys.exit("the module %s does not link %s: %r" % (path, wanted, carried))
    print("the engine starts with %d shared libraries, none of the pop-up's or the HTTP downloads'" % len(started))


if __name__ == "__main__":
    main()
