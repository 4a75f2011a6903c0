<?xml version="1.0" encoding="UTF-8"?>
<!--Utworzono w: C-GEO  wersja: 8.18.3.12 (przyklad recznie napisany)-->
<gml:FeatureCollection gml:id="PRZYKLAD" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0">
  <gml:boundedBy><gml:Envelope srsName="urn:ogc:def:crs:EPSG::2178">
    <gml:lowerCorner>5800000 7500000</gml:lowerCorner><gml:upperCorner>5800100 7500100</gml:upperCorner>
  </gml:Envelope></gml:boundedBy>
  <gml:featureMember>
    <ges:GES_UrzadzeniaSiecKanalizacyjna gml:id="PL.PZGIK.0000.GESUT_KOMORA1_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>KOMORA1</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGIK.0000.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:startObiekt>2024-01-01T10:00:00</ges:startObiekt>
      <ges:rodzajUrzadzenia>s</ges:rodzajUrzadzenia>
      <ges:geometria><gml:Point gml:id="P1" srsName="urn:ogc:def:crs:EPSG::2178"><gml:pos>5800010.125 7500020.5</gml:pos></gml:Point></ges:geometria>
      <ges:rzednaObiektu xlink:href="#PL.PZGIK.0000.GESUT_R1_2024-01-01T10-00-00"/>
      <ges:rzednaObiektu xlink:href="#PL.PZGIK.0000.GESUT_R2_2024-01-01T10-00-00"/>
    </ges:GES_UrzadzeniaSiecKanalizacyjna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_UrzadzeniaSiecKanalizacyjna gml:id="PL.PZGIK.0000.GESUT_WLAZ1_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>WLAZ1</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGIK.0000.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:geometria><gml:Point gml:id="P2"><gml:pos>5800010.2 7500020.6</gml:pos></gml:Point></ges:geometria>
      <ges:wlazKomora xlink:href="#PL.PZGIK.0000.GESUT_KOMORA1_2024-01-01T10-00-00"/>
    </ges:GES_UrzadzeniaSiecKanalizacyjna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_PrzewodKanalizacyjny gml:id="PL.PZGIK.0000.GESUT_PK1_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>PK1</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGIK.0000.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:geometria><gml:Curve gml:id="C1"><gml:segments><gml:LineStringSegment>
        <gml:posList>5800010.125 7500020.5 5800030.25 7500040.75</gml:posList>
      </gml:LineStringSegment></gml:segments></gml:Curve></ges:geometria>
      <ges:rzednaObiektu xlink:href="#PL.PZGIK.0000.GESUT_R1_2024-01-01T10-00-00"/>
    </ges:GES_PrzewodKanalizacyjny>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="PL.PZGIK.0000.GESUT_R1_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>R1</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGIK.0000.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:geometria><gml:Point gml:id="P3"><gml:pos>5800010.125 7500020.5</gml:pos></gml:Point></ges:geometria>
      <ges:rzednaGory>118.20</ges:rzednaGory>
    </ges:GES_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="PL.PZGIK.0000.GESUT_R2_2024-01-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>R2</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGIK.0000.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-01T10:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:geometria><gml:Point gml:id="P4"><gml:pos>5800010.125 7500020.5</gml:pos></gml:Point></ges:geometria>
      <ges:rzednaDolu>116.05</ges:rzednaDolu>
    </ges:GES_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:PrezentacjaGraficzna gml:id="PG1">
      <ges:obiektPrzedstawiany xlink:href="#PL.PZGIK.0000.GESUT_R2_2024-01-01T10-00-00"/>
      <ges:kodObiektu>SURZ</ges:kodObiektu>
      <ges:etykieta><ges:Etykieta><ges:tekst>118.20|116.05</ges:tekst>
        <ges:geometria><gml:Point gml:id="P5"><gml:pos>5800011 7500021</gml:pos></gml:Point></ges:geometria>
      </ges:Etykieta></ges:etykieta>
    </ges:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:PrezentacjaGraficzna gml:id="PG2">
      <ges:obiektPrzedstawiany xlink:href="#PL.PZGIK.0000.GESUT_USUNIETY_2020-01-01T10-00-00"/>
      <ges:kodObiektu>SUKS</ges:kodObiektu>
    </ges:PrezentacjaGraficzna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_Dokument gml:id="PL.PZGIK.0000.EGIB_DOK1_2024-01-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>DOK1</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGIK.0000.EGIB</egb:przestrzenNazw></egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:tytul>Operat techniczny (Łódź)</egb:tytul>
    </egb:EGB_Dokument>
  </gml:featureMember>
</gml:FeatureCollection>
