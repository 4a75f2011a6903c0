<?xml version="1.0" encoding="UTF-8"?>
<!--Przyklad recznie napisany dla kalviron demo, stan nowy zasob.gml: dzialka 809/2 podzielona na
    809/3 i 809/4 (nowe punkty graniczne 1004.7 i 1004.8), wierzcholek budynku na 809/1 przesuniety,
    nowy budynek na 809/3, ogrodzenie (BDOT500) usuniete.-->
<gml:FeatureCollection gml:id="PRZYKLAD-DEMO" xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:egb="ewidencjaGruntowIBudynkow:1.0"
    xmlns:ot="bazaDanychObiektowTopograficznych500:1.0"
    xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0">
  <gml:boundedBy><gml:Envelope srsName="urn:ogc:def:crs:EPSG::2179">
    <gml:lowerCorner>5724100.00 8430700.00</gml:lowerCorner><gml:upperCorner>5724140.00 8430780.00</gml:upperCorner>
  </gml:Envelope></gml:boundedBy>
  <gml:featureMember>
    <egb:EGB_DzialkaEwidencyjna gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000001_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000001</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2023-06-12T09:15:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:idDzialki>061304_5.0012.809/1</egb:idDzialki>
      <egb:geometria>
        <gml:Polygon gml:id="G1" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:exterior><gml:LinearRing>
            <gml:posList srsDimension="2">5724100.00 8430700.00 5724100.00 8430740.00 5724140.00 8430740.00 5724140.00 8430700.00 5724100.00 8430700.00</gml:posList>
          </gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </egb:geometria>
      <egb:poleEwidencyjne uom="ha">0.16</egb:poleEwidencyjne>
      <egb:dokladnoscReprezentacjiPola>1</egb:dokladnoscReprezentacjiPola>
      <egb:klasouzytek><egb:EGB_Klasouzytek>
        <egb:OFU>R</egb:OFU>
        <egb:OZU>R</egb:OZU>
        <egb:OZK>IVa</egb:OZK>
        <egb:powierzchnia uom="ha">0.16</egb:powierzchnia>
      </egb:EGB_Klasouzytek></egb:klasouzytek>
      <egb:JRG2/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000100_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000101_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000104_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000105_2024-03-01T10-00-00"/>
      <egb:lokalizacjaDzialki/>
    </egb:EGB_DzialkaEwidencyjna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_DzialkaEwidencyjna gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000008_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000008</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2024-05-06T12:00:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:idDzialki>061304_5.0012.809/3</egb:idDzialki>
      <egb:geometria>
        <gml:Polygon gml:id="G2A" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:exterior><gml:LinearRing>
            <gml:posList srsDimension="2">5724100.00 8430740.00 5724100.00 8430770.00 5724140.00 8430770.00 5724140.00 8430740.00 5724100.00 8430740.00</gml:posList>
          </gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </egb:geometria>
      <egb:poleEwidencyjne uom="ha">0.12</egb:poleEwidencyjne>
      <egb:dokladnoscReprezentacjiPola>1</egb:dokladnoscReprezentacjiPola>
      <egb:klasouzytek><egb:EGB_Klasouzytek>
        <egb:OFU>R</egb:OFU>
        <egb:OZU>R</egb:OZU>
        <egb:OZK>IVa</egb:OZK>
        <egb:powierzchnia uom="ha">0.12</egb:powierzchnia>
      </egb:EGB_Klasouzytek></egb:klasouzytek>
      <egb:JRG2 xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000010_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000101_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000106_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000107_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000104_2024-03-01T10-00-00"/>
      <egb:lokalizacjaDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000011_2024-03-01T10-00-00"/>
    </egb:EGB_DzialkaEwidencyjna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_DzialkaEwidencyjna gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000009_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000009</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2024-05-06T12:00:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:idDzialki>061304_5.0012.809/4</egb:idDzialki>
      <egb:geometria>
        <gml:Polygon gml:id="G2B" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:exterior><gml:LinearRing>
            <gml:posList srsDimension="2">5724100.00 8430770.00 5724100.00 8430780.00 5724140.00 8430780.00 5724140.00 8430770.00 5724100.00 8430770.00</gml:posList>
          </gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </egb:geometria>
      <egb:poleEwidencyjne uom="ha">0.04</egb:poleEwidencyjne>
      <egb:dokladnoscReprezentacjiPola>1</egb:dokladnoscReprezentacjiPola>
      <egb:klasouzytek><egb:EGB_Klasouzytek>
        <egb:OFU>R</egb:OFU>
        <egb:OZU>R</egb:OZU>
        <egb:OZK>IVa</egb:OZK>
        <egb:powierzchnia uom="ha">0.04</egb:powierzchnia>
      </egb:EGB_Klasouzytek></egb:klasouzytek>
      <egb:JRG2 xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000010_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000106_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000102_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000103_2024-03-01T10-00-00"/>
      <egb:punktGranicyDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000107_2024-03-01T10-00-00"/>
      <egb:lokalizacjaDzialki xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000011_2024-03-01T10-00-00"/>
    </egb:EGB_DzialkaEwidencyjna>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_PunktGraniczny gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000100_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000100</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2023-06-12T09:15:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:geometria>
        <gml:Point gml:id="G3" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:pos>5724100.00 8430700.00</gml:pos>
        </gml:Point>
      </egb:geometria>
      <egb:idPunktu>1004.1</egb:idPunktu>
      <egb:sposobPozyskania>1</egb:sposobPozyskania>
      <egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>
      <egb:rodzajStabilizacji>1</egb:rodzajStabilizacji>
      <egb:oznWMaterialeZrodlowym>1</egb:oznWMaterialeZrodlowym>
      <egb:numerOperatuTechnicznego>P.1004.2023.15</egb:numerOperatuTechnicznego>
    </egb:EGB_PunktGraniczny>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_PunktGraniczny gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000101_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000101</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2023-06-12T09:15:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:geometria>
        <gml:Point gml:id="G4" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:pos>5724100.00 8430740.00</gml:pos>
        </gml:Point>
      </egb:geometria>
      <egb:idPunktu>1004.2</egb:idPunktu>
      <egb:sposobPozyskania>1</egb:sposobPozyskania>
      <egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>
      <egb:rodzajStabilizacji>1</egb:rodzajStabilizacji>
      <egb:oznWMaterialeZrodlowym>2</egb:oznWMaterialeZrodlowym>
      <egb:numerOperatuTechnicznego>P.1004.2023.15</egb:numerOperatuTechnicznego>
    </egb:EGB_PunktGraniczny>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_PunktGraniczny gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000102_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000102</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2023-06-12T09:15:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:geometria>
        <gml:Point gml:id="G5" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:pos>5724100.00 8430780.00</gml:pos>
        </gml:Point>
      </egb:geometria>
      <egb:idPunktu>1004.3</egb:idPunktu>
      <egb:sposobPozyskania>1</egb:sposobPozyskania>
      <egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>
      <egb:rodzajStabilizacji>1</egb:rodzajStabilizacji>
      <egb:oznWMaterialeZrodlowym>3</egb:oznWMaterialeZrodlowym>
      <egb:numerOperatuTechnicznego>P.1004.2023.15</egb:numerOperatuTechnicznego>
    </egb:EGB_PunktGraniczny>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_PunktGraniczny gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000103_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000103</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2023-06-12T09:15:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:geometria>
        <gml:Point gml:id="G6" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:pos>5724140.00 8430780.00</gml:pos>
        </gml:Point>
      </egb:geometria>
      <egb:idPunktu>1004.4</egb:idPunktu>
      <egb:sposobPozyskania>1</egb:sposobPozyskania>
      <egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>
      <egb:rodzajStabilizacji>1</egb:rodzajStabilizacji>
      <egb:oznWMaterialeZrodlowym>4</egb:oznWMaterialeZrodlowym>
      <egb:numerOperatuTechnicznego>P.1004.2023.15</egb:numerOperatuTechnicznego>
    </egb:EGB_PunktGraniczny>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_PunktGraniczny gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000104_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000104</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2023-06-12T09:15:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:geometria>
        <gml:Point gml:id="G7" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:pos>5724140.00 8430740.00</gml:pos>
        </gml:Point>
      </egb:geometria>
      <egb:idPunktu>1004.5</egb:idPunktu>
      <egb:sposobPozyskania>1</egb:sposobPozyskania>
      <egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>
      <egb:rodzajStabilizacji>1</egb:rodzajStabilizacji>
      <egb:oznWMaterialeZrodlowym>5</egb:oznWMaterialeZrodlowym>
      <egb:numerOperatuTechnicznego>P.1004.2023.15</egb:numerOperatuTechnicznego>
    </egb:EGB_PunktGraniczny>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_PunktGraniczny gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000105_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000105</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2023-06-12T09:15:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:geometria>
        <gml:Point gml:id="G8" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:pos>5724140.00 8430700.00</gml:pos>
        </gml:Point>
      </egb:geometria>
      <egb:idPunktu>1004.6</egb:idPunktu>
      <egb:sposobPozyskania>1</egb:sposobPozyskania>
      <egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>
      <egb:rodzajStabilizacji>1</egb:rodzajStabilizacji>
      <egb:oznWMaterialeZrodlowym>6</egb:oznWMaterialeZrodlowym>
      <egb:numerOperatuTechnicznego>P.1004.2023.15</egb:numerOperatuTechnicznego>
    </egb:EGB_PunktGraniczny>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_PunktGraniczny gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000106_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000106</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2024-05-06T12:00:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:geometria>
        <gml:Point gml:id="G8A" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:pos>5724100.00 8430770.00</gml:pos>
        </gml:Point>
      </egb:geometria>
      <egb:idPunktu>1004.7</egb:idPunktu>
      <egb:sposobPozyskania>1</egb:sposobPozyskania>
      <egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>
      <egb:rodzajStabilizacji>1</egb:rodzajStabilizacji>
      <egb:oznWMaterialeZrodlowym>7</egb:oznWMaterialeZrodlowym>
    </egb:EGB_PunktGraniczny>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_PunktGraniczny gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000107_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000107</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2024-05-06T12:00:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:geometria>
        <gml:Point gml:id="G8B" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:pos>5724140.00 8430770.00</gml:pos>
        </gml:Point>
      </egb:geometria>
      <egb:idPunktu>1004.8</egb:idPunktu>
      <egb:sposobPozyskania>1</egb:sposobPozyskania>
      <egb:spelnienieWarunkowDokl>1</egb:spelnienieWarunkowDokl>
      <egb:rodzajStabilizacji>1</egb:rodzajStabilizacji>
      <egb:oznWMaterialeZrodlowym>8</egb:oznWMaterialeZrodlowym>
    </egb:EGB_PunktGraniczny>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_Budynek gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000003_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000003</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2023-06-12T09:15:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:idBudynku>061304_5.0012.809/1.1_BUD</egb:idBudynku>
      <egb:geometria>
        <gml:MultiSurface gml:id="G9" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:surfaceMember>
            <gml:Polygon gml:id="G10" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
              <gml:exterior><gml:LinearRing>
                <gml:posList srsDimension="2">5724110.00 8430710.00 5724110.00 8430722.00 5724120.40 8430722.50 5724120.00 8430710.00 5724110.00 8430710.00</gml:posList>
              </gml:LinearRing></gml:exterior>
            </gml:Polygon>
          </gml:surfaceMember>
        </gml:MultiSurface>
      </egb:geometria>
      <egb:rodzajWgKST>m</egb:rodzajWgKST>
      <egb:liczbaKondygnacjiNadziemnych>1</egb:liczbaKondygnacjiNadziemnych>
      <egb:liczbaKondygnacjiPodziemnych>0</egb:liczbaKondygnacjiPodziemnych>
      <egb:powZabudowy uom="m2">120</egb:powZabudowy>
      <egb:dzialkaZabudowana xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000001_2024-03-01T10-00-00"/>
    </egb:EGB_Budynek>
  </gml:featureMember>
  <gml:featureMember>
    <egb:EGB_Budynek gml:id="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000007_2024-03-01T10-00-00">
      <egb:idIIP><egb:EGB_IdentyfikatorIIP>
        <egb:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000007</egb:lokalnyId>
        <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
        <egb:wersjaId>2024-03-01T10:00:00</egb:wersjaId>
      </egb:EGB_IdentyfikatorIIP></egb:idIIP>
      <egb:startObiekt>2024-05-06T12:00:00</egb:startObiekt>
      <egb:startWersjaObiekt>2024-03-01T10:00:00</egb:startWersjaObiekt>
      <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>
      <egb:idBudynku>061304_5.0012.809/3.1_BUD</egb:idBudynku>
      <egb:geometria>
        <gml:MultiSurface gml:id="G9N" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:surfaceMember>
            <gml:Polygon gml:id="G10N" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
              <gml:exterior><gml:LinearRing>
                <gml:posList srsDimension="2">5724110.00 8430750.00 5724110.00 8430764.00 5724120.00 8430764.00 5724120.00 8430750.00 5724110.00 8430750.00</gml:posList>
              </gml:LinearRing></gml:exterior>
            </gml:Polygon>
          </gml:surfaceMember>
        </gml:MultiSurface>
      </egb:geometria>
      <egb:rodzajWgKST>m</egb:rodzajWgKST>
      <egb:liczbaKondygnacjiNadziemnych>1</egb:liczbaKondygnacjiNadziemnych>
      <egb:liczbaKondygnacjiPodziemnych>0</egb:liczbaKondygnacjiPodziemnych>
      <egb:powZabudowy uom="m2">140</egb:powZabudowy>
      <egb:dzialkaZabudowana xlink:type="simple" xlink:href="PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000008_2024-03-01T10-00-00"/>
    </egb:EGB_Budynek>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_PrzewodWodociagowy gml:id="PL.PZGiK.1004.GESUT_5d3a0c21-7e44-4b9a-9f10-000000000004_2024-03-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP>
        <ges:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000004</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGiK.1004.GESUT</ges:przestrzenNazw>
        <ges:wersjaId>2024-03-01T10:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:startObiekt>2023-06-12T09:15:00</ges:startObiekt>
      <ges:startWersjaObiekt>2024-03-01T10:00:00</ges:startWersjaObiekt>
      <ges:zrodlo>O</ges:zrodlo>
      <ges:status>i</ges:status>
      <ges:eksploatacja>c</ges:eksploatacja>
      <ges:geometria>
        <gml:Curve gml:id="G11" srsName="urn:ogc:def:crs:EPSG::2179">
          <gml:segments><gml:LineStringSegment>
            <gml:posList srsDimension="2">5724130.00 8430703.00 5724130.00 8430740.00 5724131.50 8430776.00</gml:posList>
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
    <ges:GES_Rzedna gml:id="PL.PZGiK.1004.GESUT_5d3a0c21-7e44-4b9a-9f10-000000000005_2024-03-01T10-00-00">
      <ges:idIIP><ges:GES_IdentyfikatorIIP>
        <ges:lokalnyId>5d3a0c21-7e44-4b9a-9f10-000000000005</ges:lokalnyId>
        <ges:przestrzenNazw>PL.PZGiK.1004.GESUT</ges:przestrzenNazw>
        <ges:wersjaId>2024-03-01T10:00:00</ges:wersjaId>
      </ges:GES_IdentyfikatorIIP></ges:idIIP>
      <ges:startObiekt>2023-06-12T09:15:00</ges:startObiekt>
      <ges:startWersjaObiekt>2024-03-01T10:00:00</ges:startWersjaObiekt>
      <ges:zrodlo>O</ges:zrodlo>
      <ges:geometria>
        <gml:Point gml:id="G12" srsName="urn:ogc:def:crs:EPSG::2179" srsDimension="2">
          <gml:pos>5724130.00 8430740.00</gml:pos>
        </gml:Point>
      </ges:geometria>
      <ges:rzedna>118.20</ges:rzedna>
    </ges:GES_Rzedna>
  </gml:featureMember>
</gml:FeatureCollection>
