<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection gml:id="BAZA" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0">
<gml:featureMember>
<ges:GES_PrzewodElektroenergetyczny gml:id="PL.PZGiK.2.GESUT_0a1b2c3d-0000-4111-8222-333344445555_2024-01-10T10-00-00">
<ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>0a1b2c3d-0000-4111-8222-333344445555</ges:lokalnyId><ges:przestrzenNazw>PL.PZGiK.2.GESUT</ges:przestrzenNazw><ges:wersjaId>2024-01-10T10:00:00</ges:wersjaId></ges:GES_IdentyfikatorIIP></ges:idIIP>
<ges:startObiekt>2024-01-10T10:00:00</ges:startObiekt>
<ges:startWersjaObiekt>2024-01-10T10:00:00</ges:startWersjaObiekt>
<ges:wladajacy>Energa Operator SA</ges:wladajacy>
<ges:geometria><gml:LineString gml:id="B-L1"><gml:posList srsDimension="2">5724152.48 8430804.87 5724154.50 8430806.43</gml:posList></gml:LineString></ges:geometria>
</ges:GES_PrzewodElektroenergetyczny>
</gml:featureMember>
</gml:FeatureCollection>
