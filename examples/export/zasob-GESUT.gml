<?xml version="1.0" encoding="UTF-8"?>
<!--Przyklad recznie napisany: wycinek bazy GESUT do eksportu pelnego (kalviron export-full).-->
<gml:FeatureCollection gml:id="PRZYKLAD-EKSPORT" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0">
  <gml:boundedBy><gml:Envelope srsName="urn:ogc:def:crs:EPSG::2178">
    <gml:lowerCorner>5800000.00 7500000.00</gml:lowerCorner><gml:upperCorner>5800100.00 7500100.00</gml:upperCorner>
  </gml:Envelope></gml:boundedBy>
  <gml:featureMember>
    <ges:GES_PrzewodWodociagowy gml:id="PL.PZGIK.0000.GESUT_0a1b2c3d-0000-4000-8000-000000000001_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP>
        <ges:lokalnyId>0a1b2c3d-0000-4000-8000-000000000001</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGIK.0000.GESUT</ges:przestrzenNazw>
        <ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:startObiekt>2024-01-01T10:00:00</ges:startObiekt>
      <ges:startWersjaObiekt>2024-01-01T10:00:00</ges:startWersjaObiekt>
      <ges:zrodlo>O</ges:zrodlo>
      <ges:status>i</ges:status>
      <ges:eksploatacja>c</ges:eksploatacja>
      <ges:geometria>
        <gml:Curve gml:id="C1" srsName="urn:ogc:def:crs:EPSG::2178">
          <gml:segments><gml:LineStringSegment>
            <gml:posList srsDimension="2">5800010.12 7500020.50 5800030.25 7500040.75 5800050.00 7500041.10</gml:posList>
          </gml:LineStringSegment></gml:segments>
        </gml:Curve>
      </ges:geometria>
      <ges:funkcja>p</ges:funkcja>
      <ges:przebieg>p</ges:przebieg>
      <ges:typPrzewodu>o</ges:typPrzewodu>
      <ges:srednica>110</ges:srednica>
    </ges:GES_PrzewodWodociagowy>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="PL.PZGIK.0000.GESUT_0a1b2c3d-0000-4000-8000-000000000002_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP>
        <ges:lokalnyId>0a1b2c3d-0000-4000-8000-000000000002</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGIK.0000.GESUT</ges:przestrzenNazw>
        <ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:startObiekt>2024-01-01T10:00:00</ges:startObiekt>
      <ges:startWersjaObiekt>2024-01-01T10:00:00</ges:startWersjaObiekt>
      <ges:zrodlo>O</ges:zrodlo>
      <ges:geometria>
        <gml:Point gml:id="P1" srsName="urn:ogc:def:crs:EPSG::2178" srsDimension="2">
          <gml:pos>5800030.25 7500040.75</gml:pos>
        </gml:Point>
      </ges:geometria>
      <ges:rzedna>118.20</ges:rzedna>
    </ges:GES_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="PL.PZGIK.0000.GESUT_0a1b2c3d-0000-4000-8000-000000000003_2023-05-01T08-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP>
        <ges:lokalnyId>0a1b2c3d-0000-4000-8000-000000000003</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGIK.0000.GESUT</ges:przestrzenNazw>
        <ges:wersjaId>2023-05-01T08:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:startObiekt>2023-05-01T08:00:00</ges:startObiekt>
      <ges:startWersjaObiekt>2023-05-01T08:00:00</ges:startWersjaObiekt>
      <ges:koniecWersjaObiekt>2024-01-01T10:00:00</ges:koniecWersjaObiekt>
      <ges:koniecObiekt>2024-01-01T10:00:00</ges:koniecObiekt>
      <ges:zrodlo>O</ges:zrodlo>
      <ges:geometria>
        <gml:Point gml:id="P2" srsName="urn:ogc:def:crs:EPSG::2178" srsDimension="2">
          <gml:pos>5800050.00 7500041.10</gml:pos>
        </gml:Point>
      </ges:geometria>
      <ges:rzedna>117.90</ges:rzedna>
    </ges:GES_Rzedna>
  </gml:featureMember>
</gml:FeatureCollection>
