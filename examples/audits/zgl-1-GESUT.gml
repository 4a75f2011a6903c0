<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection gml:id="WYNIK" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0">
<gml:featureMember>
<ges:GES_PrzewodElektroenergetyczny gml:id="PL.PZGiK.2.GESUT_0a1b2c3d-0000-4111-8222-333344445555_2024-01-10T10-00-00">
<ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>0a1b2c3d-0000-4111-8222-333344445555</ges:lokalnyId><ges:przestrzenNazw>PL.PZGiK.2.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-10T10:00:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
<ges:startObiekt>2024-01-10T10:00:00</ges:startObiekt>
<ges:startWersjaObiekt>2024-01-10T10:00:00</ges:startWersjaObiekt>
<ges:koniecWersjaObiekt>2025-02-03T09:15:00</ges:koniecWersjaObiekt>
<ges:wladajacy>Energa Operator SA</ges:wladajacy>
<ges:geometria><gml:LineString gml:id="H-L1"><gml:posList srsDimension="2">5724152.48 8430804.87 5724154.50 8430806.43</gml:posList></gml:LineString></ges:geometria>
</ges:GES_PrzewodElektroenergetyczny>
</gml:featureMember>
<gml:featureMember>
<ges:GES_PrzewodElektroenergetyczny gml:id="PL.PZGiK.2.GESUT_0a1b2c3d-0000-4111-8222-333344445555_2025-02-03T09-15-00">
<ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>0a1b2c3d-0000-4111-8222-333344445555</ges:lokalnyId><ges:przestrzenNazw>PL.PZGiK.2.GESUT</ges:przestrzenNazw><ges:wersjaId>2025-02-03T09:15:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
<ges:startObiekt>2024-01-10T10:00:00</ges:startObiekt>
<ges:startWersjaObiekt>2025-02-03T09:15:00</ges:startWersjaObiekt>
<ges:wladajacy>Energa  Operator SA</ges:wladajacy>
<ges:geometria><gml:LineString gml:id="N-L1"><gml:posList srsDimension="2">5724152.48 8430804.87 5724156.10 8430808.00</gml:posList></gml:LineString></ges:geometria>
<ges:rzednaObiektu xlink:href="#PL.PZGiK.2.GESUT_1a1b2c3d-0000-4111-8222-333344445555_2025-02-03T09-15-00"/>
</ges:GES_PrzewodElektroenergetyczny>
</gml:featureMember>
<gml:featureMember>
<ges:GES_Rzedna gml:id="PL.PZGiK.2.GESUT_1a1b2c3d-0000-4111-8222-333344445555_2025-02-03T09-15-00">
<ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>1a1b2c3d-0000-4111-8222-333344445555</ges:lokalnyId><ges:przestrzenNazw>PL.PZGiK.2.GESUT</ges:przestrzenNazw><ges:wersjaId>2025-02-03T09:15:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
<ges:startObiekt>2025-02-03T09:15:00</ges:startObiekt>
<ges:startWersjaObiekt>2025-02-03T09:15:00</ges:startWersjaObiekt>
<ges:rzednaGory>101.253</ges:rzednaGory>
<ges:geometria><gml:Point gml:id="N-P1"><gml:pos>5724156.10 8430808.00</gml:pos></gml:Point></ges:geometria>
</ges:GES_Rzedna>
</gml:featureMember>
<gml:featureMember>
<ges:GES_Rzedna gml:id="PL.PZGiK.2.GESUT_2a1b2c3d-0000-4111-8222-333344445555_2025-02-03T09-15-00">
<ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>2a1b2c3d-0000-4111-8222-333344445555</ges:lokalnyId><ges:przestrzenNazw>PL.PZGiK.2.GESUT</ges:przestrzenNazw><ges:wersjaId>2025-02-03T09:15:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
<ges:startObiekt>2025-02-03</ges:startObiekt>
<ges:startWersjaObiekt>2025-02-03T09:15:00</ges:startWersjaObiekt>
<ges:rzedna>99.5</ges:rzedna>
<ges:geometria><gml:Point gml:id="N-P2"><gml:pos>5724150.00 8430800.00</gml:pos></gml:Point></ges:geometria>
</ges:GES_Rzedna>
</gml:featureMember>
</gml:FeatureCollection>
