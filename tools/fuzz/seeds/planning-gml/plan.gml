<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0" gml:id="FC">
  <gml:featureMember><app:AktPlanowaniaPrzestrzennego gml:id="AKT-1"><app:tytul>Plan Centrum</app:tytul>
    <app:zasiegPrzestrzenny><gml:Polygon gml:id="P1" srsName="EPSG:2177"><gml:exterior><gml:LinearRing>
      <gml:posList>5500000 6500000 5500000 6500100 5500100 6500100 5500100 6500000 5500000 6500000</gml:posList>
    </gml:LinearRing></gml:exterior></gml:Polygon></app:zasiegPrzestrzenny>
    <app:rysunek xlink:href="http://mpzp.example/rysunek.png"/><app:rysunek xlink:href="http://mpzp.example/PLAN.GML"/>
  </app:AktPlanowaniaPrzestrzennego></gml:featureMember>
  <gml:featureMember><app:StrefaPlanistyczna gml:id="S-1"><app:oznaczenie>1MN</app:oznaczenie>
    <app:geometria><gml:Polygon gml:id="P2" srsDimension="3"><gml:exterior><gml:LinearRing>
      <gml:posList>5500000 6500000 1 5500000 6500010 1 5500010 6500010 1 5500010 6500000 1 5500000 6500000 1</gml:posList>
    </gml:LinearRing></gml:exterior></gml:Polygon></app:geometria></app:StrefaPlanistyczna></gml:featureMember>
</gml:FeatureCollection>
