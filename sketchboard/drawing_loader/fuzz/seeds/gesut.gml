<?xml version="1.0" encoding="UTF-8"?>
<!--Utworzono w: C-GEO  wersja: 8.18.3.12-->
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0">
<gml:boundedBy><gml:Envelope srsName="urn:ogc:def:crs:EPSG::2179"/></gml:boundedBy>
<gml:featureMember><ges:GES_UrzadzeniaSiecKanalizacyjna gml:id="NS_K1_V1"><ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>K1</ges:lokalnyId><ges:przestrzenNazw>NS</ges:przestrzenNazw></ges:GES_IdentyfikatorIIP></ges:idIIP>
<ges:geometria><gml:Point><gml:pos>1.5 2.25</gml:pos></gml:Point></ges:geometria><ges:rzednaObiektu xlink:href="#NS_R1_V1"/></ges:GES_UrzadzeniaSiecKanalizacyjna></gml:featureMember>
<gml:featureMember><ges:GES_UrzadzeniaSiecKanalizacyjna gml:id="NS_W1_V1"><ges:geometria><gml:Point><gml:pos>1.5 2.25</gml:pos></gml:Point></ges:geometria><ges:wlazKomora xlink:href="#NS_K1"/></ges:GES_UrzadzeniaSiecKanalizacyjna></gml:featureMember>
<gml:featureMember><ges:GES_PrzewodKanalizacyjny gml:id="NS_P1_V1"><ges:geometria><gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>1.5 2.25 3 4</gml:posList></gml:LineStringSegment><gml:ArcString numArc="1"><gml:posList>3 4 5 5 6 4</gml:posList></gml:ArcString></gml:segments></gml:Curve></ges:geometria><ges:rzednaObiektu xlink:href="NS_R1_V1"/></ges:GES_PrzewodKanalizacyjny></gml:featureMember>
<gml:featureMember><ges:GES_Rzedna gml:id="NS_R1_V1"><ges:geometria><gml:Point><gml:pos>1.5 2.25</gml:pos></gml:Point></ges:geometria><ges:rzednaGory>101.5</ges:rzednaGory></ges:GES_Rzedna></gml:featureMember>
<gml:featureMember><ges:GES_Rzedna gml:id="NS_R2_V1"><ges:geometria><gml:Point><gml:pos>1.5 2.25</gml:pos></gml:Point></ges:geometria><ges:rzednaDolu>99.5</ges:rzednaDolu></ges:GES_Rzedna></gml:featureMember>
<gml:featureMember><ges:PrezentacjaGraficzna><ges:obiektPrzedstawiany xlink:href="#NS_R2_V1"/><ges:etykieta><ges:Etykieta><ges:tekst>101.5|99.5</ges:tekst><ges:geometria><gml:Point><gml:pos>2 3</gml:pos></gml:Point></ges:geometria></ges:Etykieta></ges:etykieta></ges:PrezentacjaGraficzna></gml:featureMember>
</gml:FeatureCollection>
