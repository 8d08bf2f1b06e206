-- The table layout Lutris itself creates in pga.db, for test, demo and benchmark libraries.
CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, slug TEXT, installer_slug TEXT,
  parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, directory TEXT,
  updated DATETIME, lastplayed INTEGER, installed INTEGER, installed_at INTEGER, year INTEGER,
  configpath TEXT, has_custom_banner INTEGER, has_custom_icon INTEGER, playtime REAL,
  hidden INTEGER, service TEXT, service_id TEXT, discord_id TEXT);
CREATE TABLE categories (id INTEGER PRIMARY KEY, name TEXT UNIQUE);
CREATE TABLE games_categories (id INTEGER PRIMARY KEY, game_id INTEGER, category_id INTEGER);
