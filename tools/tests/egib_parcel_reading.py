"""An independent reading of the parcels of an EGiB register file, for the
command tests: the current version of each parcel (no end of version) with
its number, identifier, register area and area precision code, and its
land-use rows as the overlay of the file's land-use and soil-class contours
gives them, each row's share of the overlay scaled to the register area and
rounded to 0.0001 ha (the largest remainders taking the leftover units).

The overlay uses GEOS through its C API (libgeos_c), the library the
geometry code links, reached here by ctypes.
"""
import ctypes
import ctypes.util
import xml.etree.ElementTree as ET
from decimal import Decimal, ROUND_HALF_EVEN

EGB = "ewidencjaGruntowIBudynkow:1.0"
GML = "http://www.opengis.net/gml/3.2"
NS = {"egb": EGB, "gml": GML}


class Geos:
    def __init__(self):
        path = ctypes.util.find_library("geos_c") or "libgeos_c.so.1"
        lib = ctypes.CDLL(path)
        lib.GEOS_init_r.restype = ctypes.c_void_p
        lib.GEOSWKTReader_create_r.restype = ctypes.c_void_p
        lib.GEOSWKTReader_create_r.argtypes = [ctypes.c_void_p]
        lib.GEOSWKTReader_read_r.restype = ctypes.c_void_p
        lib.GEOSWKTReader_read_r.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p]
        lib.GEOSIntersection_r.restype = ctypes.c_void_p
        lib.GEOSIntersection_r.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        lib.GEOSArea_r.restype = ctypes.c_int
        lib.GEOSArea_r.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
        lib.GEOSGeom_destroy_r.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.lib = lib
        self.ctx = lib.GEOS_init_r()
        self.reader = lib.GEOSWKTReader_create_r(self.ctx)

    def polygon(self, ring):
        text = "POLYGON((" + ", ".join("%r %r" % xy for xy in ring) + "))"
        geom = self.lib.GEOSWKTReader_read_r(self.ctx, self.reader, text.encode())
        if not geom:
            raise ValueError("GEOS nie odczytal wielokata")
        return geom

    def intersection(self, a, b):
        return self.lib.GEOSIntersection_r(self.ctx, a, b)

    def area(self, geom):
        out = ctypes.c_double()
        if not self.lib.GEOSArea_r(self.ctx, geom, ctypes.byref(out)):
            raise ValueError("GEOS nie policzyl pola")
        return out.value


def _ring(element):
    pos = element.find(".//gml:exterior//gml:posList", NS)
    values = [float(v) for v in pos.text.split()]
    ring = list(zip(values[0::2], values[1::2]))
    if ring[0] != ring[-1]:
        ring.append(ring[0])
    return ring


def _current(elements):
    return [e for e in elements if e.find("egb:koniecWersjaObiekt", NS) is None]


def read_parcels(path):
    """{number: {"nr", "id_full", "pow", "dokladnosc", "klasouzytki": [(ofu, ozu, ozk, area text)]}}."""
    root = ET.parse(path).getroot()
    geos = Geos()
    uses = [(e.findtext("egb:OFU", namespaces=NS) or "", geos.polygon(_ring(e)))
            for e in _current(root.iter("{%s}EGB_KonturUzytkuGruntowego" % EGB))]
    classes = [(e.findtext("egb:OZU", namespaces=NS) or "", e.findtext("egb:OZK", namespaces=NS) or "",
                geos.polygon(_ring(e)))
               for e in _current(root.iter("{%s}EGB_KonturKlasyfikacyjny" % EGB))]
    parcels = {}
    for element in _current(root.iter("{%s}EGB_DzialkaEwidencyjna" % EGB)):
        id_full = element.findtext("egb:idDzialki", namespaces=NS).strip()
        nr = id_full.rsplit(".", 1)[-1]
        pow_text = element.findtext("egb:poleEwidencyjne", namespaces=NS).strip()
        polygon = geos.polygon(_ring(element))
        pieces = []
        for ofu, use in uses:
            with_use = geos.intersection(polygon, use)
            if geos.area(with_use) <= 0.0:
                continue
            for ozu, ozk, klass in classes:
                area = geos.area(geos.intersection(with_use, klass))
                if area > 0.01:
                    pieces.append((ofu, ozu, ozk, area))
        total = sum(p[3] for p in pieces)
        units = int((Decimal(pow_text) * 10000).to_integral_value(ROUND_HALF_EVEN))
        shares = [p[3] / total * units for p in pieces] if total > 0 else []
        counts = [int(s) for s in shares]
        order = sorted(range(len(shares)), key=lambda i: shares[i] - counts[i], reverse=True)
        for i in order[: units - sum(counts)]:
            counts[i] += 1
        rows = [(p[0], p[1], p[2], "%.4f" % (c / 10000.0)) for p, c in zip(pieces, counts) if c > 0]
        parcels[nr] = {"nr": nr, "id_full": id_full, "pow": pow_text,
                       "dokladnosc": (element.findtext("egb:dokladnoscReprezentacjiPola", namespaces=NS) or "").strip(),
                       "klasouzytki": rows}
    return parcels


if __name__ == "__main__":
    import sys
    for number, parcel in read_parcels(sys.argv[1]).items():
        print(number, parcel)
