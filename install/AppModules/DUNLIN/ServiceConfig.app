<?xml version="1.0" encoding="UTF-8"?>
<!-- The service modules of the declaration client, loaded in this order. Paths are relative
     to this file's folder. The shared-service module comes first: the view modules register
     their views in its class repository. -->
<ServiceConfig>
  <Module file="Common\Ashmeld.dll"/>
  <Module file="Common\Dunwick.dll"/>
  <Module file="Common\Dunmere.dll"/>
  <Module file="Common\Ashlow.dll"/>
</ServiceConfig>
