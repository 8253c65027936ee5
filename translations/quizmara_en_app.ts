<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CurtainCover</name>
    <message>
        <source>知识竞赛</source>
        <translation>Quiz Contest</translation>
    </message>
</context>
<context>
    <name>BankCheck</name>
    <message>
        <source>正在读取题库……</source>
        <translation>Reading the question bank…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在取消……</source>
        <translation>Cancelling…</translation>
    </message>
    <message>
        <source>已检查 %1 道题……</source>
        <translation>%1 questions checked…</translation>
    </message>
    <message>
        <source>检查题库</source>
        <translation>Check question bank</translation>
    </message>
    <message>
        <source>%1 — 主持人答案单</source>
        <translation>%1 — Host answer sheet</translation>
    </message>
    <message>
        <source>题号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>题目与选项</source>
        <translation>Question and options</translation>
    </message>
    <message>
        <source>答案</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>%1、%2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>共 %1 题</source>
        <translation>Questions: %1</translation>
    </message>
    <message>
        <source>请先选择题库。</source>
        <translation>Please choose a question bank first.</translation>
    </message>
    <message>
        <source>打印答案单</source>
        <translation>Print answer sheet</translation>
    </message>
    <message>
        <source>答案单没有保存成功。</source>
        <translation>The answer sheet could not be saved.</translation>
    </message>
    <message>
        <source>答案单已保存到：%1</source>
        <translation>Answer sheet saved to: %1</translation>
    </message>
</context>
<context>
    <name>BankList</name>
    <message>
        <source>Quizmara  -  文字题库列表</source>
        <translation>Quizmara  -  Question banks</translation>
    </message>
    <message>
        <source>文件名不能少于4个字母</source>
        <translation>The file name must be longer than 4 characters.</translation>
    </message>
</context>
<context>
    <name>ContestReport</name>
    <message>
        <source>（文件未找到）</source>
        <translation>(file not found)</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>比分</source>
        <translation>Scores</translation>
    </message>
    <message>
        <source>抢答台</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>队伍</source>
        <translation>Team</translation>
    </message>
    <message>
        <source>总分</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>比赛报告</source>
        <translation>Contest report</translation>
    </message>
    <message>
        <source>比赛记录里没有比赛。</source>
        <translation>The contest record holds no contest.</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>题库：%1</source>
        <translation>Question bank: %1</translation>
    </message>
    <message>
        <source>本场没有出题。</source>
        <translation>No question was asked in this contest.</translation>
    </message>
    <message>
        <source>题号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>题型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>题目</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>答案</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>公布答案</source>
        <translation>Answer shown</translation>
    </message>
    <message>
        <source>抢答</source>
        <translation>Buzz-in</translation>
    </message>
    <message>
        <source>犯规</source>
        <translation>Fouls</translation>
    </message>
    <message>
        <source>计时</source>
        <translation>Countdown</translation>
    </message>
    <message>
        <source>得分</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>%1、%2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>随机选题</source>
        <translation>Random question picks</translation>
    </message>
    <message>
        <source>选中第 %1 题（%2 步）</source>
        <translation>Picked question %1 (%2 steps)</translation>
    </message>
    <message>
        <source>未选中题目（%1 步）</source>
        <translation>No question picked (%1 steps)</translation>
    </message>
    <message>
        <source>抽签</source>
        <translation>Lot drawing</translation>
    </message>
    <message>
        <source>抽到 %1（%2 至 %3）</source>
        <translation>Drew %1 (%2 to %3)</translation>
    </message>
    <message>
        <source>无法写入报告 %1。</source>
        <translation>Cannot write the report %1.</translation>
    </message>
    <message>
        <source>不支持的报告格式：%1（请用 .html、.pdf 或 .csv）。</source>
        <translation>Unsupported report format: %1 (use .html, .pdf or .csv).</translation>
    </message>
    <message>
        <source>比赛记录没有打开，无法生成本场比赛的报告。</source>
        <translation>The contest record is off, so there is no report of this contest.</translation>
    </message>
    <message>
        <source>比赛报告没有保存成功：%1</source>
        <translation>The contest report could not be saved: %1</translation>
    </message>
</context>
<context>
    <name>FileBoards</name>
    <message>
        <source>Quizmara  -  图片题列表</source>
        <translation>Quizmara  -  Picture questions</translation>
    </message>
    <message>
        <source>Quizmara  -  音视频题</source>
        <translation>Quizmara  -  Audio &amp; video questions</translation>
    </message>
    <message>
        <source>Quizmara  -  自定义题</source>
        <translation>Quizmara  -  Custom questions</translation>
    </message>
    <message>
        <source>请主持人公布答案！</source>
        <translation>The host will announce the answer!</translation>
    </message>
    <message>
        <source>题目没找到，请检查该题是否存在？</source>
        <translation>Question not found. Please check that the file exists.</translation>
    </message>
    <message>
        <source>提示：无法打开“%1”：系统中没有能打开这种文件的程序。请安装能打开它的软件（例如 WPS、LibreOffice 或 PDF 阅读器），或在系统中为这种文件设置默认打开方式。</source>
        <translation>Note: cannot open “%1”: no program on this computer opens this kind of file. Please install one that does (for example WPS, LibreOffice or a PDF reader), or set a default program for this kind of file.</translation>
    </message>
    <message>
        <source>提示：无法打开“%1”：系统中没有能打开“.%2”文件的程序。请安装能打开它的软件（例如 WPS、LibreOffice 或 PDF 阅读器），或在系统中为这种文件设置默认打开方式。</source>
        <translation>Note: cannot open “%1”: no program on this computer opens “.%2” files. Please install one that does (for example WPS, LibreOffice or a PDF reader), or set a default program for this kind of file.</translation>
    </message>
    <message>
        <source>注：题目限BMP格式。</source>
        <translation>Note: questions must be BMP pictures.</translation>
    </message>
    <message>
        <source>注：题目限mp3、wav、avi、mpeg格式。</source>
        <translation>Note: questions must be mp3, wav, avi or mpeg files.</translation>
    </message>
    <message>
        <source>格式如下：如题目是“找不同.bmp”、则“正确答案”是“找不同.bmp.txt”，二个文件均放在安装目录“%1”文夹下。</source>
        <translation>How it works: if the question is “spot.bmp”, its correct answer is in “spot.bmp.txt”; put both files in the folder “%1” of the install folder.</translation>
    </message>
    <message>
        <source>格式如下：如题目是“猜歌名.mp3”、则“正确答案”是“猜歌名.mp3.txt”，二个文件均放在安装目录“%1”文夹下。</source>
        <translation>How it works: if the question is “song.mp3”, its correct answer is in “song.mp3.txt”; put both files in the folder “%1” of the install folder.</translation>
    </message>
    <message>
        <source>将题目文件，放在安装目录“%1”文夹下。格式不限，“自定义题”正确答案需主持人公布。</source>
        <translation>Put the question files in the folder “%1” of the install folder. Any file type will do; the host announces the correct answer of a custom question.</translation>
    </message>
    <message>
        <source>这个文件夹里有 %1 个题目，一屏最多能清楚地显示 %2 个；只列出了前 %2 个，其余的请移到别的文件夹，用完再换。</source>
        <translation>This folder holds %1 questions; a screen shows at most %2 readably. Only the first %2 are listed: move the others to another folder and swap them in later.</translation>
    </message>
</context>
<context>
    <name>Gamepads</name>
    <message>
        <source>游戏手柄</source>
        <translation>Gamepad</translation>
    </message>
    <message>
        <source>游戏手柄已由程序的另一处使用。</source>
        <translation>The gamepads are already in use by another part of the program.</translation>
    </message>
    <message>
        <source>无法启动游戏手柄：系统不允许再开线程。</source>
        <translation>Cannot start the gamepads: the system allows no more threads.</translation>
    </message>
    <message>
        <source>无法启动游戏手柄。</source>
        <translation>Cannot start the gamepads.</translation>
    </message>
    <message>
        <source>无法启动游戏手柄：%1</source>
        <translation>Cannot start the gamepads: %1</translation>
    </message>
    <message>
        <source>十字键上</source>
        <translation>D-pad up</translation>
    </message>
    <message>
        <source>十字键下</source>
        <translation>D-pad down</translation>
    </message>
    <message>
        <source>十字键左</source>
        <translation>D-pad left</translation>
    </message>
    <message>
        <source>十字键右</source>
        <translation>D-pad right</translation>
    </message>
    <message>
        <source>触摸板</source>
        <translation>Touchpad</translation>
    </message>
    <message>
        <source>按钮 %1</source>
        <translation>Button %1</translation>
    </message>
</context>
<context>
    <name>InitCommands</name>
    <message>
        <source>是否要“初始化图片题”？</source>
        <translation>Reset the picture questions?</translation>
    </message>
    <message>
        <source>请先运行“图片题列表”</source>
        <translation>Please open the “Picture question list” first.</translation>
    </message>
    <message>
        <source>是否要“初始化音视频题”？</source>
        <translation>Reset the audio &amp; video questions?</translation>
    </message>
    <message>
        <source>请先运行“音视频题列表”</source>
        <translation>Please open the “Audio &amp; video question list” first.</translation>
    </message>
    <message>
        <source>是否要“初始化自定义题”？</source>
        <translation>Reset the custom questions?</translation>
    </message>
    <message>
        <source>请先运行“自定义题列表”</source>
        <translation>Please open the “Custom question list” first.</translation>
    </message>
    <message>
        <source>初始化未全部完成！以下“已答”记录未能删除，相应题目仍为已答：</source>
        <translation>The reset is not complete! These “answered” markers could not be deleted, so their questions stay answered:</translation>
    </message>
    <message>
        <source>参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。</source>
        <translation>Too many tiles: a screen shows at most 400 questions. Please correct the “Board layout” and save again.</translation>
    </message>
    <message>
        <source>是否要“初始化当前题库”？</source>
        <translation>Reset the current question bank?</translation>
    </message>
    <message>
        <source>是否要初始化所有类型题目？（包括：文字题、图片题、音视频题、自定义题，且不可恢复！）</source>
        <translation>Reset the questions of every type? (Text, picture, audio &amp; video and custom questions. This cannot be undone!)</translation>
    </message>
    <message>
        <source>已全部初始化成功！</source>
        <translation>All questions have been reset.</translation>
    </message>
</context>
<context>
    <name>ListView</name>
    <message>
        <source>参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。</source>
        <translation>Too many tiles: a screen shows at most 400 questions. Please correct the “Board layout” and save again.</translation>
    </message>
</context>
<context>
    <name>LotDrawScreen</name>
    <message>
        <source>抽签</source>
        <translation>Draw lots</translation>
    </message>
    <message>
        <source>音效</source>
        <translation>Sound effects</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>最小数字：</source>
        <translation>Smallest number:</translation>
    </message>
    <message>
        <source>最大数字：</source>
        <translation>Largest number:</translation>
    </message>
    <message>
        <source>字号：</source>
        <translation>Font size:</translation>
    </message>
    <message>
        <source>结果可能异常，原因：最小的数字 大于 最大的数字</source>
        <translation>The result may be wrong: the smallest number is larger than the largest number.</translation>
    </message>
</context>
<context>
    <name>MainScreen</name>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>请选择题目类型</source>
        <translation>Choose a question type</translation>
    </message>
    <message>
        <source>看图答题</source>
        <translation>Picture question</translation>
    </message>
    <message>
        <source>听看答题</source>
        <translation>Audio &amp; video question</translation>
    </message>
    <message>
        <source>自定义题目</source>
        <translation>Custom question</translation>
    </message>
    <message>
        <source>加载数据中。。。</source>
        <translation>Loading data...</translation>
    </message>
    <message>
        <source>胜</source>
        <translation>Win</translation>
    </message>
    <message>
        <source>败</source>
        <translation>Lose</translation>
    </message>
    <message>
        <source>东</source>
        <translation>Dong</translation>
    </message>
    <message>
        <source>停音</source>
        <translation>Stop sound</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>主画面</source>
        <translation>Main screen</translation>
    </message>
    <message>
        <source>参数设置 | 文字题库加载</source>
        <translation>Settings | Load question banks</translation>
    </message>
    <message>
        <source>抢答器检测</source>
        <translation>Test buzzers</translation>
    </message>
    <message>
        <source>主持人控制台</source>
        <translation>Host console</translation>
    </message>
    <message>
        <source>文字题</source>
        <translation>Text questions</translation>
    </message>
    <message>
        <source>直接选择题库</source>
        <translation>Choose a question bank</translation>
    </message>
    <message>
        <source>文字题库列表</source>
        <translation>Question bank list</translation>
    </message>
    <message>
        <source>初始化“当前文字题库”</source>
        <translation>Reset the current question bank</translation>
    </message>
    <message>
        <source>图片题</source>
        <translation>Picture questions</translation>
    </message>
    <message>
        <source>备注说明</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>图片题列表</source>
        <translation>Picture question list</translation>
    </message>
    <message>
        <source>初始化图片题</source>
        <translation>Reset picture questions</translation>
    </message>
    <message>
        <source>音视频题</source>
        <translation>Audio &amp; video questions</translation>
    </message>
    <message>
        <source>音视频题列表</source>
        <translation>Audio &amp; video question list</translation>
    </message>
    <message>
        <source>初始化音视频题</source>
        <translation>Reset audio &amp; video questions</translation>
    </message>
    <message>
        <source>自定义题</source>
        <translation>Custom questions</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>自定义填列表</source>
        <translation>Custom question list</translation>
    </message>
    <message>
        <source>初始化自定义填</source>
        <translation>Reset custom questions</translation>
    </message>
    <message>
        <source>初始化所有题目(不可恢复)</source>
        <translation>Reset all questions (cannot be undone)</translation>
    </message>
    <message>
        <source>比赛报告</source>
        <translation>Contest report</translation>
    </message>
    <message>
        <source>记分</source>
        <translation>Scoring</translation>
    </message>
    <message>
        <source>比分</source>
        <translation>Scores</translation>
    </message>
    <message>
        <source>暂停播放</source>
        <translation>Stop sound</translation>
    </message>
    <message>
        <source>即时音效</source>
        <translation>Sound effects</translation>
    </message>
    <message>
        <source>官方网站</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>随机选择</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>文字题随机选题</source>
        <translation>Pick a random question</translation>
    </message>
    <message>
        <source>抽签</source>
        <translation>Draw lots</translation>
    </message>
    <message>
        <source>无法保存语言设置：%1</source>
        <translation>Cannot save the language setting: %1</translation>
    </message>
    <message>
        <source>下次启动时界面将使用英文（English）。</source>
        <translation>The interface will be in English from the next start.</translation>
    </message>
    <message>
        <source>下次启动时界面将使用中文。</source>
        <translation>The interface will be in Chinese from the next start.</translation>
    </message>
    <message>
        <source>载入示例题库</source>
        <translation>Load sample question bank</translation>
    </message>
    <message>
        <source>已载入示例题：
</source>
        <translation>Sample questions loaded:
</translation>
    </message>
    <message>
        <source>示例题都已在安装目录中，没有添加文件。</source>
        <translation>The sample questions are all in the install folder already; no file was added.</translation>
    </message>
    <message>
        <source>无法复制：
</source>
        <translation>Could not copy:
</translation>
    </message>
    <message>
        <source>Quizmara  -  主画面</source>
        <translation>Quizmara  -  Main screen</translation>
    </message>
    <message>
        <source>是否关闭软件</source>
        <translation>Close the program?</translation>
    </message>
</context>
<context>
    <name>PadBuzzers</name>
    <message>
        <source>手柄%1</source>
        <translation>Gamepad %1</translation>
    </message>
    <message>
        <source>手柄</source>
        <translation>Gamepad</translation>
    </message>
</context>
<context>
    <name>PresenterConsole</name>
    <message>
        <source>主持人控制台</source>
        <translation>Host console</translation>
    </message>
    <message>
        <source>答案 (A)</source>
        <translation>Show answer (A)</translation>
    </message>
    <message>
        <source>准备抢答 (Q)</source>
        <translation>Start buzz-in (Q)</translation>
    </message>
    <message>
        <source>计时 (T)</source>
        <translation>Countdown (T)</translation>
    </message>
    <message>
        <source>关闭题目 (C)</source>
        <translation>Close question (C)</translation>
    </message>
    <message>
        <source>黑屏 (B)</source>
        <translation>Blackout (B)</translation>
    </message>
    <message>
        <source>定格 (H)</source>
        <translation>Freeze (H)</translation>
    </message>
    <message>
        <source>停止声音 (S)</source>
        <translation>Stop sound (S)</translation>
    </message>
    <message>
        <source>静音 (M)</source>
        <translation>Mute (M)</translation>
    </message>
    <message>
        <source>随机选题 (R)</source>
        <translation>Random question (R)</translation>
    </message>
    <message>
        <source>抽签 (K)</source>
        <translation>Draw lots (K)</translation>
    </message>
    <message>
        <source>舞台样式</source>
        <translation>Stage look</translation>
    </message>
    <message>
        <source>题目页：题目放到最大，角上大号倒计时，揭晓时标出正确选项（下一题起生效）</source>
        <translation>Question page: the question as large as it fits, a large countdown in the corner, the correct options marked on reveal (from the next question)</translation>
    </message>
    <message>
        <source>即时音效</source>
        <translation>Sound effects</translation>
    </message>
    <message>
        <source>%1（循环）</source>
        <translation>%1 (loop)</translation>
    </message>
    <message>
        <source>观众屏幕：%1 %2×%3</source>
        <translation>Audience screen: %1 %2×%3</translation>
    </message>
    <message>
        <source>（没有打开的题目）</source>
        <translation>(no question open)</translation>
    </message>
    <message>
        <source>第%1题：</source>
        <translation>Question %1:</translation>
    </message>
    <message>
        <source>正确答案：%1（观众已看到）</source>
        <translation>Correct answer: %1 (the audience sees it)</translation>
    </message>
    <message>
        <source>正确答案：%1（观众看不到）</source>
        <translation>Correct answer: %1 (hidden from the audience)</translation>
    </message>
    <message>
        <source>下一题：没有了</source>
        <translation>Next: none left</translation>
    </message>
    <message>
        <source>按键顺序：%1</source>
        <translation>Buzz order: %1</translation>
    </message>
    <message>
        <source>最近音效：%1</source>
        <translation>Last sound effect: %1</translation>
    </message>
    <message>
        <source>%1  %2分</source>
        <translation>%1  %2 pts</translation>
    </message>
    <message>
        <source>比分：</source>
        <translation>Scores:</translation>
    </message>
    <message>
        <source>打开第几题：%1</source>
        <translation>Open question no.: %1</translation>
    </message>
    <message>
        <source>%1，%2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>下一题（第%1题）：%2</source>
        <translation>Next (question %1): %2</translation>
    </message>
    <message>
        <source>%1（网络异常）</source>
        <translation>%1 (network anomaly)</translation>
    </message>
    <message>
        <source>观众屏幕已断开</source>
        <translation>Audience screen disconnected</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>交换屏幕</source>
        <translation>Swap screens</translation>
    </message>
    <message>
        <source>观众屏幕：%1 %2×%3；主持人屏幕：%4。对吗？</source>
        <translation>Audience screen: %1 %2×%3; host screen: %4. Is that right?</translation>
    </message>
    <message>
        <source>观众看到：题目页</source>
        <translation>Audience sees: question page</translation>
    </message>
    <message>
        <source>观众看到：黑屏</source>
        <translation>Audience sees: blackout</translation>
    </message>
    <message>
        <source>观众看到：定格</source>
        <translation>Audience sees: frozen</translation>
    </message>
    <message>
        <source>观众看到：已断开</source>
        <translation>Audience sees: disconnected</translation>
    </message>
    <message>
        <source>观众看到：抽签</source>
        <translation>Audience sees: lot drawing</translation>
    </message>
    <message>
        <source>观众看到：比分</source>
        <translation>Audience sees: scoreboard</translation>
    </message>
    <message>
        <source>观众看到：手机加入</source>
        <translation>Audience sees: phone join window</translation>
    </message>
    <message>
        <source>观众看到：题板</source>
        <translation>Audience sees: board</translation>
    </message>
    <message>
        <source>第%1题不在题板上</source>
        <translation>Question %1 is not on the board</translation>
    </message>
    <message>
        <source>题板没有显示，不能打开第%1题</source>
        <translation>The board is not showing: question %1 cannot open</translation>
    </message>
    <message>
        <source>第%1题已经用过</source>
        <translation>Question %1 has been used</translation>
    </message>
    <message>
        <source>第%1题没有题目</source>
        <translation>Question %1 has no question</translation>
    </message>
    <message>
        <source>加分 (+)</source>
        <translation>Award (+)</translation>
    </message>
    <message>
        <source>扣分 (-)</source>
        <translation>Deduct (-)</translation>
    </message>
    <message>
        <source>撤销 (Ctrl+Z)</source>
        <translation>Undo (Ctrl+Z)</translation>
    </message>
    <message>
        <source>看图答题</source>
        <translation>Picture questions</translation>
    </message>
    <message>
        <source>听看答题</source>
        <translation>Audio/video questions</translation>
    </message>
    <message>
        <source>自定义题目</source>
        <translation>Custom questions</translation>
    </message>
    <message>
        <source>比分 开/关</source>
        <translation>Scoreboard on/off</translation>
    </message>
    <message>
        <source>手机加入 开/关</source>
        <translation>Phone join window on/off</translation>
    </message>
    <message>
        <source>比赛报告</source>
        <translation>Contest report</translation>
    </message>
    <message>
        <source>参数设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>%1 %2 毫秒</source>
        <translation>%1 %2 ms</translation>
    </message>
    <message>
        <source>第%1题（图片）：</source>
        <translation>Question %1 (picture):</translation>
    </message>
    <message>
        <source>第%1题（音视频）：</source>
        <translation>Question %1 (audio/video):</translation>
    </message>
    <message>
        <source>%1（已用）</source>
        <translation>%1 (used)</translation>
    </message>
</context>
<context>
    <name>Scoreboard</name>
    <message>
        <source>比分</source>
        <translation>Scores</translation>
    </message>
    <message>
        <source> 分</source>
        <translation> pts</translation>
    </message>
    <message>
        <source>加分 (+)</source>
        <translation>Add points (+)</translation>
    </message>
    <message>
        <source>减分 (-)</source>
        <translation>Deduct points (-)</translation>
    </message>
    <message>
        <source>撤销 (Ctrl+Z)</source>
        <translation>Undo (Ctrl+Z)</translation>
    </message>
    <message>
        <source>关闭 (Esc)</source>
        <translation>Close (Esc)</translation>
    </message>
    <message>
        <source>%1&#x3000;&#x3000;%2</source>
        <translation>%1    %2</translation>
    </message>
</context>
<context>
    <name>ScoresDialog</name>
    <message>
        <source>红</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>蓝</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>绿</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>橙</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>紫</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>青</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>粉</source>
        <translation>Pink</translation>
    </message>
    <message>
        <source>灰</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>记分</source>
        <translation>Scoring</translation>
    </message>
    <message>
        <source>启用记分</source>
        <translation>Keep scores</translation>
    </message>
    <message>
        <source> 分</source>
        <translation> pts</translation>
    </message>
    <message>
        <source>不扣分</source>
        <translation>No deduction</translation>
    </message>
    <message>
        <source>扣同样的分</source>
        <translation>Deduct the same points</translation>
    </message>
    <message>
        <source>扣一半的分</source>
        <translation>Deduct half the points</translation>
    </message>
    <message>
        <source>分值</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>每题分值：</source>
        <translation>Points per question:</translation>
    </message>
    <message>
        <source>答错扣分：</source>
        <translation>Wrong answer:</translation>
    </message>
    <message>
        <source>题库第8列（H列）“分值”可给每题单独的分值。</source>
        <translation>Column 8 (H) of the question bank can give each question its own points.</translation>
    </message>
    <message>
        <source>队伍</source>
        <translation>Teams</translation>
    </message>
    <message>
        <source>队名</source>
        <translation>Team name</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>抢答台</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>按键</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>（第%1队，未命名）</source>
        <translation>(team %1, no name)</translation>
    </message>
    <message>
        <source>记分设置没有保存成功：无法写入“%1”。本次运行照常使用这些设置。</source>
        <translation>The scoring settings were not saved: cannot write “%1”. They are used until the program closes.</translation>
    </message>
    <message>
        <source>接着上一场的比分（%1次记分）</source>
        <translation>Continue the last show's scores (%1 changes)</translation>
    </message>
    <message>
        <source>已接着上一场的比分</source>
        <translation>Last show's scores carried over</translation>
    </message>
</context>
<context>
    <name>ShowJournal</name>
    <message>
        <source>（恢复比分）</source>
        <translation>(restores the scores)</translation>
    </message>
    <message>
        <source>（恢复题库“%1”和第%2题的题目页）</source>
        <translation>(restores the question bank “%1” and the page of question %2)</translation>
    </message>
    <message>
        <source>（恢复题库“%1”的题板）</source>
        <translation>(restores the board of the question bank “%1”)</translation>
    </message>
    <message>
        <source>上次比赛没有正常结束，是否恢复到中断时的状态？</source>
        <translation>The last contest did not end normally. Go back to where it stopped?</translation>
    </message>
    <message>
        <source>比赛记录里还没有比赛</source>
        <translation>The contest record holds no contest yet</translation>
    </message>
    <message>
        <source>题库“%1”的题板和第%2题的题目页</source>
        <translation>the board of bank "%1" and the page of question %2</translation>
    </message>
    <message>
        <source>题库“%1”的题板</source>
        <translation>the board of bank "%1"</translation>
    </message>
    <message>
        <source>全部比分（%1次记分）</source>
        <translation>all the scores (%1 changes)</translation>
    </message>
    <message>
        <source>，以及</source>
        <translation>, and </translation>
    </message>
    <message>
        <source>不恢复将永久丢弃上次比赛的%1，以后也不能再恢复。
确定丢弃吗？（取消：恢复）</source>
        <translation>Not resuming throws away %1 of the last show for good; it cannot be resumed later.
Discard it? (Cancel: resume)</translation>
    </message>
</context>
<context>
    <name>TextBoard</name>
    <message>
        <source>请填写“题库有效记录”</source>
        <translation>Please fill in the start of the “Question range”.</translation>
    </message>
    <message>
        <source>最多只能有400个答题板</source>
        <translation>A board can have at most 400 tiles.</translation>
    </message>
    <message>
        <source>题目范围  出错！</source>
        <translation>The question range is wrong!</translation>
    </message>
    <message>
        <source>请先打开题库,或你选择的题库为“空”</source>
        <translation>Please open a question bank first, or the bank you chose is empty.</translation>
    </message>
    <message>
        <source>文件名不能少于4个字母</source>
        <translation>The file name must be longer than 4 characters.</translation>
    </message>
    <message>
        <source>题目范围个数小于题板个数，另有 %1个题板没有题目！并显示为“×”。</source>
        <translation>The question range is smaller than the board: %1 tiles have no question and show “×”.</translation>
    </message>
    <message>
        <source>打开失败！选择的题库文件里没有题目！</source>
        <translation>Cannot open: the chosen question bank file holds no questions!</translation>
    </message>
    <message>
        <source>提示：题库的题目少于题板个数，有 %1 个题板没有题目，随机选题不会选到它们。</source>
        <translation>Note: the question bank has fewer questions than the board has tiles; %1 tiles have no question and the random pick skips them.</translation>
    </message>
    <message>
        <source>题库文件名太长：用过的题要记在“文件名.已答”里，而这个名字再加上“.已答”就超过了文件名最多 %1 个字节的限制，用过的题无法保存。请把题库文件改个短一点的名字再选。</source>
        <translation>The bank's file name is too long: used questions are kept in "name.已答", and with ".已答" added this name goes past the limit of %1 bytes for a file name, so used questions could not be saved. Give the bank file a shorter name and choose it again.</translation>
    </message>
</context>
<context>
    <name>TileClick</name>
    <message>
        <source>第%1答题：</source>
        <translation>Question %1:</translation>
    </message>
    <message>
        <source>参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。</source>
        <translation>Too many tiles: a screen shows at most 400 questions. Please correct the “Board layout” and save again.</translation>
    </message>
    <message>
        <source>答案</source>
        <translation>Answer</translation>
    </message>
</context>
<context>
    <name>Stage</name>
    <message>
        <source>观众屏幕</source>
        <translation>Audience screen</translation>
    </message>
    <message>
        <source>主持人屏幕</source>
        <translation>Host screen</translation>
    </message>
    <message>
        <source>%1  %2×%3</source>
        <translation>%1  %2×%3</translation>
    </message>
</context>
<context>
    <name>RunningCopy</name>
    <message>
        <source>Quizmara 已经在使用安装文件夹 %1，不能再打开第二个。</source>
        <translation>Quizmara is already running on the install folder %1; a second copy cannot be opened.</translation>
    </message>
    <message>
        <source>正在运行的窗口已切换到前面。</source>
        <translation> The running window has been brought to the front.</translation>
    </message>
</context>
</TS>
