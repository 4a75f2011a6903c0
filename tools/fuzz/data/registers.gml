<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection gml:id="FC" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" xmlns:egb="ewidencjaGruntowIBudynkow:1.0"
    xmlns:ot="bazaDanychObiektowTopograficznych500:1.0">
<gml:featureMember><ges:GES_PrzewodWodociagowy gml:id="W1"><ges:zrodlo>O</ges:zrodlo><ges:status>e</ges:status>
<ges:srednica>160</ges:srednica><ges:wiazka>maybe</ges:wiazka><ges:rzednaObiektu xlink:href="#R1"/>
<ges:geometria><gml:LineString gml:id="W1-G"><gml:posList>5724100 8430800 5724110 8430810 5724120 8430805</gml:posList></gml:LineString></ges:geometria></ges:GES_PrzewodWodociagowy></gml:featureMember>
<gml:featureMember><ges:GES_InneUrzadzeniaTowarzyszace gml:id="I1"><ges:status>e</ges:status>
<ges:geometria><gml:Point gml:id="I1-G"><gml:pos>5724105 8430805</gml:pos></gml:Point></ges:geometria></ges:GES_InneUrzadzeniaTowarzyszace></gml:featureMember>
<gml:featureMember><ges:GES_UrzadzeniaSiecWodociagowa gml:id="U1"><ges:rodzajUrzadzenia>o</ges:rodzajUrzadzenia>
<ges:geometria><gml:Polygon gml:id="U1-G"><gml:exterior><gml:LinearRing><gml:posList>5724100 8430800 5724102 8430800 5724102 8430802 5724100 8430802 5724100 8430800</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></ges:geometria></ges:GES_UrzadzeniaSiecWodociagowa></gml:featureMember>
<gml:featureMember><ges:GES_PrzewodTelekomunikacyjny gml:id="T1"><ges:wiazka>true</ges:wiazka>
<ges:geometria><gml:Curve gml:id="T1-G"><gml:segments><gml:Arc><gml:posList>5724100 8430800 5724105 8430805 5724110 8430800</gml:posList></gml:Arc></gml:segments></gml:Curve></ges:geometria></ges:GES_PrzewodTelekomunikacyjny></gml:featureMember>
<gml:featureMember><ges:GES_Rzedna gml:id="R1"><ges:rzednaGory>101.25</ges:rzednaGory>
<ges:geometria><gml:Point gml:id="R1-G"><gml:pos>5724110 8430810</gml:pos></gml:Point></ges:geometria></ges:GES_Rzedna></gml:featureMember>
<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id="D1"><egb:idDzialki>041001_1.0001.12/3</egb:idDzialki><egb:poleEwidencyjne>0.0045</egb:poleEwidencyjne>
<egb:punktGranicyDzialki xlink:href="#P1"/>
<egb:geometria><gml:Polygon gml:id="D1-G"><gml:exterior><gml:LinearRing><gml:posList>5724100 8430800 5724130 8430800 5724130 8430830 5724100 8430830 5724100 8430800</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria></egb:EGB_DzialkaEwidencyjna></gml:featureMember>
<gml:featureMember><egb:EGB_PunktGraniczny gml:id="P1"><egb:oznWMaterialeZrodlowym>12</egb:oznWMaterialeZrodlowym>
<egb:geometria><gml:Point gml:id="P1-G"><gml:pos>5724100 8430800</gml:pos></gml:Point></egb:geometria></egb:EGB_PunktGraniczny></gml:featureMember>
<gml:featureMember><egb:EGB_Budynek gml:id="B1"><egb:liczbaKondygnacjiNadziemnych>3</egb:liczbaKondygnacjiNadziemnych>
<egb:geometria><gml:Polygon gml:id="B1-G"><gml:exterior><gml:LinearRing><gml:posList>5724105 8430805 5724115 8430805 5724115 8430815 5724105 8430815 5724105 8430805</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria></egb:EGB_Budynek></gml:featureMember>
<gml:featureMember><ot:OT_Ogrodzenia gml:id="O1"><ot:rodzajOgrodzenia>f</ot:rodzajOgrodzenia>
<ot:geometria><gml:LineString gml:id="O1-G"><gml:posList>5724100 8430800 5724130 8430800</gml:posList></gml:LineString></ot:geometria></ot:OT_Ogrodzenia></gml:featureMember>
<gml:featureMember><ot:OT_Budowle gml:id="O2"><ot:rodzajBudowli>d</ot:rodzajBudowli><ot:rzedna>155.0</ot:rzedna>
<ot:geometria><gml:Point gml:id="O2-G"><gml:pos>5724120 8430820</gml:pos></gml:Point></ot:geometria></ot:OT_Budowle></gml:featureMember>
<gml:featureMember><ot:OT_Komunikacja gml:id="O3">
<ot:geometria><gml:Polygon gml:id="O3-G"><gml:exterior><gml:LinearRing><gml:posList>5724100 8430800 5724130 8430800 5724130 8430803 5724100 8430800</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></ot:geometria></ot:OT_Komunikacja></gml:featureMember>
<gml:featureMember><ot:OT_Rzedna gml:id="O4"><ot:rzedna>150.5</ot:rzedna>
<ot:geometria><gml:Point gml:id="O4-G"><gml:pos>5724125 8430825</gml:pos></gml:Point></ot:geometria></ot:OT_Rzedna></gml:featureMember>
</gml:FeatureCollection>
