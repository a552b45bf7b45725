<story duration="12.5" showCaption="1" canSkip="1">
  <camera eye="1,2,3" center="4,5,6" up="0,0,1" time="0.5"/>
  <camera eye="10,20,30" center="4,5,6" up="0,0,1" time="2"/>
  <node name="hero" type="role" files="m/body.mesh;m/weapon.mesh;;m/face.mesh" animset="m/hero.txt" binds="fx/aura.effect" mainRole="1">
    <event type="appear" pos="0,0,0" rot="90" scale="1" playAction="idle" time="0"/>
    <event type="move" pos="1.5,2,-0.333" playAction="run" nextAction="idle" effectUrl="fx/dust.effect" effectFollow="1" effectDelay="0.5" effectDuration="2" time="1" duration="1.5"/>
    <event type="speak" text="hello" uipos="1" time="2" duration="2"/>
    <event type="displace" pos="5,5,0" time="3" duration="0.5"/>
    <event type="disappear" time="4" duration="1"/>
  </node>
  <node name="fire" type="effect" animset="fx/fire.effect">
    <event type="appear" pos="3,3,1" time="0.25"/>
  </node>
  <node name="board" type="ui" animset="ui/board.layout">
    <event type="speak" text="line" time="1"/>
  </node>
</story>
