<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:egb="EWIDENCJAGRUNTOWIBUDYNKOW:1.0">
<gml:featureMembers>
<egb:EGB_DzialkaEwidencyjna gml:id="E_D1_V1"><egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>D1</egb:lokalnyId></egb:EGB_IdentyfikatorIIP></egb:idIIP><egb:idDzialki>1/2</egb:idDzialki>
<egb:geometria><gml:MultiSurface><gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 0 10 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing><gml:pos>1 1</gml:pos><gml:pos>1 2</gml:pos><gml:pos>1 1</gml:pos></gml:LinearRing></gml:interior></gml:Polygon></gml:surfaceMember></gml:MultiSurface></egb:geometria>
<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>R</egb:OFU><egb:powierzchnia>0.1</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek></egb:EGB_DzialkaEwidencyjna>
<egb:EGB_KonturUzytkuGruntowego gml:id="E_K1_V1"><egb:koniecWersjaObiekt>2020-01-01T00:00:00</egb:koniecWersjaObiekt><egb:geometria><gml:Surface><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing><gml:posList>0 0 0 1.125 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch></gml:patches></gml:Surface></egb:geometria></egb:EGB_KonturUzytkuGruntowego>
<egb:EGB_Dokument gml:id="E_DOK_V1"><egb:tytul>&#x1F;Dok&#xFFFF;&#65;</egb:tytul></egb:EGB_Dokument>
<egb:PrezentacjaGraficzna><egb:obiektPrzedstawiany xlink:href="#E_D1_V1"/><egb:kodObiektu>EGDE</egb:kodObiektu><egb:etykieta><egb:Etykieta><egb:tekst>1/2</egb:tekst><egb:geometria><gml:Point><gml:pos>5 5</gml:pos></gml:Point></egb:geometria></egb:Etykieta></egb:etykieta></egb:PrezentacjaGraficzna>
</gml:featureMembers>
</gml:FeatureCollection>
