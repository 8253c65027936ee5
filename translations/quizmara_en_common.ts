<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Artwork</name>
    <message>
        <source>文字题库</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>图片题</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>音视频题</source>
        <translation>Audio &amp; Video</translation>
    </message>
    <message>
        <source>自定义题</source>
        <translation>Custom</translation>
    </message>
</context>
<context>
    <name>FontChoiceDialog</name>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>颜色...</source>
        <translation>Color...</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Color</translation>
    </message>
</context>
</TS>
