"""Reads printed documents the way a person checks a paper ticket: the text on the page
and what a barcode scanner makes of the bars."""

import os
import subprocess
import tempfile


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], check=True, timeout=60,
                          stdout=subprocess.PIPE).stdout.decode(errors="replace")


def barcodes(path, dpi=600):
    """Every symbol zbarimg decodes on the rendered pages, as (type, data) pairs."""
    with tempfile.TemporaryDirectory(prefix="e2e-scan-") as tmp:
        subprocess.run(["pdftoppm", "-r", str(dpi), "-png", path, os.path.join(tmp, "page")],
                       check=True, timeout=120)
        found = []
        for name in sorted(os.listdir(tmp)):
            res = subprocess.run(["zbarimg", "--quiet", os.path.join(tmp, name)],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
            for line in res.stdout.decode(errors="replace").splitlines():
                kind, _, data = line.partition(":")
                if data:
                    found.append((kind, data))
        return found
