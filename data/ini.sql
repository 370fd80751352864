-- The pristine database ini.mdb: four tables with every column the program uses, and the six
-- activities. Integer columns refuse text that is no number, as the original engine did.
CREATE TABLE w_bingo (
  id INTEGER CHECK (typeof(id) IN ('integer','null')),
  title TEXT,
  Subtitle TEXT,
  TitleFont TEXT,
  SubTitleFont TEXT,
  PersonList TEXT,
  BkImg TEXT,
  Movie TEXT,
  music1 TEXT,
  music2 TEXT,
  speed INTEGER CHECK (typeof(speed) IN ('integer','null')),
  rebingo INTEGER CHECK (typeof(rebingo) IN ('integer','null')),
  MaskFrom INTEGER CHECK (typeof(MaskFrom) IN ('integer','null')),
  MaskTo INTEGER CHECK (typeof(MaskTo) IN ('integer','null')),
  listFont TEXT,
  listwidth INTEGER CHECK (typeof(listwidth) IN ('integer','null')),
  Hidebtn INTEGER CHECK (typeof(Hidebtn) IN ('integer','null')),
  Hidebingolist INTEGER CHECK (typeof(Hidebingolist) IN ('integer','null')),
  HideClass INTEGER CHECK (typeof(HideClass) IN ('integer','null')),
  HideClassName INTEGER CHECK (typeof(HideClassName) IN ('integer','null')),
  Hidetitle INTEGER CHECK (typeof(Hidetitle) IN ('integer','null')),
  photosize INTEGER CHECK (typeof(photosize) IN ('integer','null')),
  photowidth INTEGER CHECK (typeof(photowidth) IN ('integer','null')),
  photoheight INTEGER CHECK (typeof(photoheight) IN ('integer','null')),
  runid INTEGER CHECK (typeof(runid) IN ('integer','null'))
);

CREATE TABLE w_bingoclass (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mid INTEGER CHECK (typeof(mid) IN ('integer','null')),
  classid INTEGER CHECK (typeof(classid) IN ('integer','null')),
  ClassName TEXT,
  Prize TEXT,
  Pic TEXT,
  MemoPrize TEXT,
  TotalNum INTEGER CHECK (typeof(TotalNum) IN ('integer','null')),
  ScreenNum INTEGER CHECK (typeof(ScreenNum) IN ('integer','null')),
  Cols INTEGER CHECK (typeof(Cols) IN ('integer','null')),
  ClassFont TEXT,
  ClassNamefont TEXT,
  showpicname INTEGER CHECK (typeof(showpicname) IN ('integer','null')),
  scope TEXT
);

CREATE TABLE w_run (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  bingoid INTEGER CHECK (typeof(bingoid) IN ('integer','null')),
  btime TEXT,
  curclass INTEGER CHECK (typeof(curclass) IN ('integer','null')),
  curbingonum INTEGER CHECK (typeof(curbingonum) IN ('integer','null')),
  listdigest TEXT,
  listcount INTEGER CHECK (typeof(listcount) IN ('integer','null')),
  matchdigest TEXT,
  seed TEXT,
  commitment TEXT,
  typed TEXT
);

CREATE TABLE w_rundetail (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  runid INTEGER CHECK (typeof(runid) IN ('integer','null')),
  classid INTEGER CHECK (typeof(classid) IN ('integer','null')),
  classname TEXT,
  bingoperson TEXT,
  personline INTEGER CHECK (typeof(personline) IN ('integer','null')),
  auditid INTEGER CHECK (typeof(auditid) IN ('integer','null'))
);

CREATE INDEX w_rundetail_runid ON w_rundetail(runid);

-- The audit chain of each run: one record per row, in chain order (seq).
CREATE TABLE w_audit (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  runid INTEGER CHECK (typeof(runid) IN ('integer','null')),
  seq INTEGER CHECK (typeof(seq) IN ('integer','null')),
  kind TEXT,
  body TEXT,
  hash TEXT
);

CREATE INDEX w_audit_run ON w_audit(runid,seq);
CREATE TABLE w_void (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  runid INTEGER CHECK (typeof(runid) IN ('integer','null')),
  detailid INTEGER CHECK (typeof(detailid) IN ('integer','null')),
  vtime TEXT
);
CREATE UNIQUE INDEX w_void_detail ON w_void(detailid);
-- The preset files the runs' descriptors name, as drawn (hex of their kept lines).
CREATE TABLE w_auditfile (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  digest TEXT,
  body TEXT
);
CREATE UNIQUE INDEX w_auditfile_digest ON w_auditfile(digest);
-- On-site check-in: each activity's session and its arrivals (undone ones kept, marked).
CREATE TABLE w_checkinsession (
  mid INTEGER,
  state INTEGER,
  port INTEGER,
  identify TEXT,
  opened TEXT,
  closed TEXT
);
CREATE UNIQUE INDEX w_checkinsession_mid ON w_checkinsession(mid);
CREATE TABLE w_checkin (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mid INTEGER,
  entrant INTEGER,
  line TEXT,
  arrived TEXT,
  device TEXT,
  byhand INTEGER,
  undone INTEGER,
  devicefree INTEGER
);
CREATE INDEX w_checkin_mid ON w_checkin(mid, entrant);
CREATE INDEX w_run_bingoid ON w_run(bingoid);
CREATE INDEX w_bingoclass_mid ON w_bingoclass(mid);

INSERT INTO w_bingo (id, title, Subtitle, TitleFont, SubTitleFont, PersonList, BkImg, Movie, music1, music2,
                     speed, rebingo, MaskFrom, MaskTo, listFont, listwidth, Hidebtn, Hidebingolist, HideClass,
                     HideClassName, Hidetitle, photosize, photowidth, photoheight, runid)
VALUES
 (1, '年会幸运大抽奖', '好运连连 惊喜不断', '134,黑体,65535,36,1,0,0,0', '134,幼圆,16777215,20,1,0,0,0', '', '', '从天而降',
  'bk.wav', 'ok.wav', 20, 0, 0, 0, '134,幼圆,16777215,14,1,0,0,0', 136, 0, 0, 0, 0, 0, 0, 100, 100, -1),
 (2, '抽奖活动二', '', '134,黑体,65535,36,1,0,0,0', '134,幼圆,16777215,20,1,0,0,0', '', '', '从天而降',
  'bk.wav', 'ok.wav', 20, 0, 0, 0, '134,幼圆,16777215,14,1,0,0,0', 136, 0, 0, 0, 0, 0, 0, 100, 100, -1),
 (3, '抽奖活动三', '', '134,黑体,65535,36,1,0,0,0', '134,幼圆,16777215,20,1,0,0,0', '', '', '从天而降',
  'bk.wav', 'ok.wav', 20, 0, 0, 0, '134,幼圆,16777215,14,1,0,0,0', 136, 0, 0, 0, 0, 0, 0, 100, 100, -1),
 (4, '抽奖活动四', '', '134,黑体,65535,36,1,0,0,0', '134,幼圆,16777215,20,1,0,0,0', '', '', '从天而降',
  'bk.wav', 'ok.wav', 20, 0, 0, 0, '134,幼圆,16777215,14,1,0,0,0', 136, 0, 0, 0, 0, 0, 0, 100, 100, -1),
 (5, '抽奖活动五', '', '134,黑体,65535,36,1,0,0,0', '134,幼圆,16777215,20,1,0,0,0', '', '', '从天而降',
  'bk.wav', 'ok.wav', 20, 0, 0, 0, '134,幼圆,16777215,14,1,0,0,0', 136, 0, 0, 0, 0, 0, 0, 100, 100, -1),
 (6, '抽奖活动六', '', '134,黑体,65535,36,1,0,0,0', '134,幼圆,16777215,20,1,0,0,0', '', '', '从天而降',
  'bk.wav', 'ok.wav', 20, 0, 0, 0, '134,幼圆,16777215,14,1,0,0,0', 136, 0, 0, 0, 0, 0, 0, 100, 100, -1);

INSERT INTO w_bingoclass (mid, classid, ClassName, Prize, Pic, MemoPrize, TotalNum, ScreenNum, Cols, ClassFont,
                          ClassNamefont, showpicname)
VALUES
 (1, 0, '一等奖', '笔记本电脑', '', '价值8000元', 1, 1, 0, '134,幼圆,65535,48,1,0,0,0', '134,幼圆,16777215,28,1,0,0,0', 1),
 (1, 1, '二等奖', '平板电脑', '', '价值3000元', 3, 3, 0, '134,幼圆,65535,40,1,0,0,0', '134,幼圆,16777215,28,1,0,0,0', 1),
 (1, 2, '三等奖', '蓝牙耳机', '', '价值500元', 10, 5, 0, '134,幼圆,65535,32,1,0,0,0', '134,幼圆,16777215,28,1,0,0,0', 1);
