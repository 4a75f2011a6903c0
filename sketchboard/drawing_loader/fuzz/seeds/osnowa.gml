<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:os="urn:gugik:specyfikacje:gmlas:osnowaGeodezyjna:1.0" xmlns:egb="urn:gugik:specyfikacje:gmlas:ewidencjaGruntowBudynkow:1.0">
<gml:featureMember><os:OS_PunktOsnowyPoziomej gml:id="P1"><os:nrPkt>12</os:nrPkt><os:klasa>2</os:klasa><os:geometria><gml:Point srsName="EPSG:2180"><gml:pos>100 200</gml:pos></gml:Point></os:geometria></os:OS_PunktOsnowyPoziomej></gml:featureMember>
</gml:FeatureCollection>
