<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>PhoneBuzzers</name>
    <message>
        <source>手机抢答无法启动：端口 %1 不能使用。</source>
        <translation>Phone buzzers cannot start: port %1 is not available.</translation>
    </message>
    <message>
        <source>手机抢答加入</source>
        <translation>Join with phones</translation>
    </message>
    <message>
        <source>手机 未连接</source>
        <translation>Phone not connected</translation>
    </message>
    <message>
        <source>手机 %1 毫秒</source>
        <translation>Phone %1 ms</translation>
    </message>
    <message>
        <source>手机</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>%1 网络异常</source>
        <translation>%1 network anomaly</translation>
    </message>
</context>
<context>
    <name>PhoneGroup</name>
    <message>
        <source>手机抢答</source>
        <translation>Phone buzzers</translation>
    </message>
    <message>
        <source>允许选手用手机抢答（同一网络）</source>
        <translation>Let players buzz with their phones (same network)</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>网络地址：</source>
        <translation>Network address:</translation>
    </message>
    <message>
        <source>往返上限：</source>
        <translation>Round-trip limit:</translation>
    </message>
    <message>
        <source>毫秒</source>
        <translation>ms</translation>
    </message>
</context>
<context>
    <name>PhonePage</name>
    <message>
        <source>加入码</source>
        <translation>Join code</translation>
    </message>
    <message>
        <source>名字（可不填）</source>
        <translation>Name (optional)</translation>
    </message>
    <message>
        <source>加入</source>
        <translation>Join</translation>
    </message>
    <message>
        <source>抢答</source>
        <translation>Buzz</translation>
    </message>
    <message>
        <source>%1号台</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>由主持人分配台号</source>
        <translation>Let the host assign a station</translation>
    </message>
    <message>
        <source>请输入加入码，选择台号</source>
        <translation>Enter the join code and choose a station</translation>
    </message>
    <message>
        <source>抢答成功！</source>
        <translation>You buzzed first!</translation>
    </message>
    <message>
        <source>犯规</source>
        <translation>Foul</translation>
    </message>
    <message>
        <source>慢了一步</source>
        <translation>Too late</translation>
    </message>
    <message>
        <source>提前按键</source>
        <translation>Too early</translation>
    </message>
    <message>
        <source>抢答！</source>
        <translation>Buzz now!</translation>
    </message>
    <message>
        <source>%1号台抢答成功</source>
        <translation>Station %1 buzzed first</translation>
    </message>
    <message>
        <source>%1号台犯规</source>
        <translation>Station %1 fouled</translation>
    </message>
    <message>
        <source>请等待出题</source>
        <translation>Wait for the next question</translation>
    </message>
    <message>
        <source>请等待主持人分配台号</source>
        <translation>Wait for the host to assign a station</translation>
    </message>
    <message>
        <source>正在连接……</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>无法加入</source>
        <translation>Cannot join</translation>
    </message>
    <message>
        <source>加入码不对</source>
        <translation>Wrong join code</translation>
    </message>
    <message>
        <source>错误太多次，请一分钟后再试</source>
        <translation>Too many wrong codes: try again in a minute</translation>
    </message>
    <message>
        <source>这个台已经有人了</source>
        <translation>This station is taken</translation>
    </message>
    <message>
        <source>网络往返 %1 毫秒</source>
        <translation>Network round trip %1 ms</translation>
    </message>
    <message>
        <source>连接中断，正在重连</source>
        <translation>Connection lost, reconnecting</translation>
    </message>
    <message>
        <source>未连接：这次按键无效</source>
        <translation>Not connected: this press did not count</translation>
    </message>
</context>
<context>
    <name>PhonePanel</name>
    <message>
        <source>手机抢答加入</source>
        <translation>Join with phones</translation>
    </message>
    <message>
        <source>用手机扫描二维码，或在浏览器中打开：</source>
        <translation>Scan the QR code with your phone, or open in a browser:</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1号台</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>等待分配</source>
        <translation>Waiting for a station</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>%1 毫秒</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>（网络太慢）</source>
        <translation>(network too slow)</translation>
    </message>
    <message>
        <source>加入码：%1</source>
        <translation>Join code: %1</translation>
    </message>
    <message>
        <source>分配</source>
        <translation>Assign</translation>
    </message>
    <message>
        <source>释放</source>
        <translation>Free</translation>
    </message>
</context>
</TS>
