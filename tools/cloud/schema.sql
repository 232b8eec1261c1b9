CREATE TABLE IF NOT EXISTS fiche (
  idFicheCloud INT UNSIGNED NOT NULL AUTO_INCREMENT,
  idFiche INT UNSIGNED DEFAULT 0,
  send INT UNSIGNED DEFAULT 0,
  idUser INT UNSIGNED DEFAULT 0,
  idCloudUser2 INT UNSIGNED DEFAULT 0,
  idCloudUser1 INT UNSIGNED DEFAULT 0,
  nom_societe1 VARCHAR(255) DEFAULT '',
  nom_societe2 VARCHAR(255) DEFAULT '',
  idCloudSociete INT UNSIGNED DEFAULT 0,
  idCloudSociete2 INT UNSIGNED DEFAULT 0,
  date_creation DATETIME NULL DEFAULT NULL,
  date_modif DATETIME NULL DEFAULT NULL,
  dateDeliver DATETIME NULL DEFAULT NULL,
  nom VARCHAR(255) DEFAULT '',
  prenom VARCHAR(255) DEFAULT '',
  avancement INT UNSIGNED DEFAULT 0,
  id_dent INT UNSIGNED DEFAULT 0,
  exigence INT UNSIGNED DEFAULT 0,
  exigenceTrans INT DEFAULT 0,
  note_commande TEXT DEFAULT '',
  note_realisation TEXT DEFAULT '',
  sexe_age INT UNSIGNED DEFAULT 0,
  listeDents BLOB NULL DEFAULT NULL,
  typeContour BLOB NULL DEFAULT NULL,
  typeMoignon VARCHAR(255) DEFAULT '',
  couleurMoignon VARCHAR(255) DEFAULT '',
  photo_dent LONGBLOB NULL DEFAULT NULL,
  carte_dent LONGBLOB NULL DEFAULT NULL,
  matrice_calibration BLOB NULL DEFAULT NULL,
  contexte1 LONGBLOB NULL DEFAULT NULL,
  contexte2 LONGBLOB NULL DEFAULT NULL,
  contexte3 LONGBLOB NULL DEFAULT NULL,
  contexte4 LONGBLOB NULL DEFAULT NULL,
  typeCommande MEDIUMBLOB NULL DEFAULT NULL,
  version DECIMAL(12,5) DEFAULT 0,
  VARCHAR1 TEXT DEFAULT '',
  isIntensityLambdas INT DEFAULT 0,
  PRIMARY KEY (idFicheCloud),
  KEY idx_fiche_user1 (idCloudUser1),
  KEY idx_fiche_user2 (idCloudUser2),
  KEY idx_fiche_sender (idCloudSociete),
  KEY idx_fiche_lab (idCloudSociete2, send)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS societe (
  idSocieteCloud INT UNSIGNED NOT NULL AUTO_INCREMENT,
  nom VARCHAR(255) DEFAULT '',
  complement_nom VARCHAR(255) DEFAULT '',
  adresse VARCHAR(512) DEFAULT '',
  code_postal VARCHAR(32) DEFAULT '',
  ville VARCHAR(255) DEFAULT '',
  date_inscription DATETIME NULL DEFAULT NULL,
  nb_util INT UNSIGNED DEFAULT 0,
  telephone VARCHAR(64) DEFAULT '',
  derniere_connection DATETIME NULL DEFAULT NULL,
  derniere_modification DATETIME NULL DEFAULT NULL,
  login VARCHAR(64) NOT NULL,
  type VARCHAR(8) DEFAULT '0',
  marketUrl VARCHAR(1024) DEFAULT '',
  mail VARCHAR(255) DEFAULT '',
  description TEXT DEFAULT '',
  rawAdresseData TEXT DEFAULT '',
  pays VARCHAR(255) DEFAULT '',
  lat INT DEFAULT 0,
  lon INT DEFAULT 0,
  idPlace VARCHAR(255) DEFAULT '',
  version DECIMAL(12,5) DEFAULT 0,
  `rank` INT DEFAULT 0,
  PRIMARY KEY (idSocieteCloud),
  UNIQUE KEY idx_societe_login (login),
  KEY idx_societe_type (type, nom),
  KEY idx_societe_place (lat, lon)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS utilisateur (
  idUtilisateurCloud INT UNSIGNED NOT NULL AUTO_INCREMENT,
  nom VARCHAR(255) DEFAULT '',
  prenom VARCHAR(255) DEFAULT '',
  date_inscription DATETIME NULL DEFAULT NULL,
  telephone VARCHAR(255) DEFAULT '',
  idSocieteCloud INT UNSIGNED DEFAULT 0,
  derniere_connection DATETIME NULL DEFAULT NULL,
  derniere_modification DATETIME NULL DEFAULT NULL,
  mail VARCHAR(255) DEFAULT '',
  mailServer VARCHAR(255) DEFAULT '',
  mailType INT DEFAULT 0,
  PRIMARY KEY (idUtilisateurCloud),
  KEY idx_utilisateur_societe (idSocieteCloud)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS commandes (
  idCommande INT UNSIGNED NOT NULL AUTO_INCREMENT,
  loginEmetteur VARCHAR(64) DEFAULT '',
  loginLaboratoire VARCHAR(64) DEFAULT '',
  dateCommande DATETIME NULL DEFAULT NULL,
  dateRealisation DATETIME NULL DEFAULT NULL,
  etat INT DEFAULT 1,
  idCloudFiche INT UNSIGNED DEFAULT 0,
  PRIMARY KEY (idCommande),
  KEY idx_commandes_fiche (idCloudFiche)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS collaboration (
  loginPraticien VARCHAR(64) NOT NULL,
  loginProthesiste VARCHAR(64) NOT NULL,
  KEY idx_collaboration_praticien (loginPraticien)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS societeData (
  idSociete INT UNSIGNED NOT NULL,
  preferences TEXT DEFAULT '',
  PRIMARY KEY (idSociete)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS shadeGuides (
  idShadeGuide INT NOT NULL AUTO_INCREMENT,
  version INT DEFAULT 0,
  nom VARCHAR(255) DEFAULT '',
  date DATE NULL DEFAULT NULL,
  data LONGBLOB NULL DEFAULT NULL,
  PRIMARY KEY (idShadeGuide),
  KEY idx_shadeguides_nom (nom)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS notification (
  idNotification INT NOT NULL AUTO_INCREMENT,
  type VARCHAR(64) DEFAULT '',
  creationDate DATETIME NULL DEFAULT NULL,
  message TEXT DEFAULT '',
  url VARCHAR(1024) DEFAULT '',
  lang CHAR(2) DEFAULT 'fr',
  PRIMARY KEY (idNotification),
  KEY idx_notification_lang (lang, idNotification)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS changelog (
  idChangelog INT NOT NULL AUTO_INCREMENT,
  content TEXT DEFAULT '',
  version DECIMAL(12,5) DEFAULT 0,
  dateCreation DATETIME NULL DEFAULT NULL,
  lang CHAR(2) DEFAULT 'fr',
  PRIMARY KEY (idChangelog),
  KEY idx_changelog_lang (lang, version)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS Logiciel_version (
  idVersion INT NOT NULL AUTO_INCREMENT,
  numero_version DECIMAL(12,5) DEFAULT 0,
  critical INT DEFAULT 0,
  url_site_aide VARCHAR(1024) DEFAULT '',
  nom_fichier VARCHAR(255) DEFAULT '',
  PRIMARY KEY (idVersion),
  KEY idx_logiciel_numero (numero_version)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS log (
  errorNumber INT NOT NULL AUTO_INCREMENT,
  type VARCHAR(64) DEFAULT '',
  description TEXT DEFAULT '',
  data LONGBLOB NULL DEFAULT NULL,
  PRIMARY KEY (errorNumber)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS installLog (
  idInstallLog INT UNSIGNED NOT NULL AUTO_INCREMENT,
  login VARCHAR(64) DEFAULT '',
  installType VARCHAR(64) DEFAULT '',
  installDatetime DATETIME NULL DEFAULT NULL,
  compileTime VARCHAR(64) DEFAULT '',
  commercialVersion DECIMAL(12,5) DEFAULT 0,
  internalVersion VARCHAR(64) DEFAULT '',
  aditionalInformation TEXT DEFAULT '',
  PRIMARY KEY (idInstallLog)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS chromalyneToLogin (
  id INT UNSIGNED NOT NULL AUTO_INCREMENT,
  login VARCHAR(64) DEFAULT '',
  qySerialNumber VARCHAR(255) DEFAULT '',
  qyEmbeddedVersion VARCHAR(255) DEFAULT '',
  PRIMARY KEY (id),
  KEY idx_chromalynetologin_login (login)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
