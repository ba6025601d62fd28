-- A monthly report table as the booth's automation system creates it, without its name:
-- CREATE TABLE REPORTES_VOXETA_<year>.R<mm> followed by this text. Used by the test fixture
-- and by the demo.
(
  `ID` int(11) NOT NULL AUTO_INCREMENT,
  `TS` timestamp NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  `Borrado` tinyint(1) unsigned DEFAULT 0,
  `Extra` blob NULL,
  `Fecha` datetime DEFAULT NULL,
  `Tipo` int(11) DEFAULT NULL,
  `Clave` varchar(30) DEFAULT NULL,
  `Interprete` varchar(200) DEFAULT NULL,
  `Titulo` varchar(200) DEFAULT NULL,
  `Autor` varchar(200) DEFAULT NULL,
  `FechaFin` datetime DEFAULT NULL,
  `Duracion` double DEFAULT NULL,
  `TipoAudio` int(11) DEFAULT NULL,
  `Categoria` varchar(20) DEFAULT NULL,
  `Archivo` varchar(255) DEFAULT NULL,
  `Contrato` varchar(50) DEFAULT NULL,
  `Fuente` varchar(25) DEFAULT NULL,
  `Usuario` varchar(100) DEFAULT NULL,
  `Error` varchar(200) DEFAULT NULL,
  `Siglas` varchar(20) DEFAULT NULL,
  `Comando` varchar(200) DEFAULT NULL,
  `Cue` double DEFAULT NULL,
  `BassChannel` bigint DEFAULT NULL,
  `VersionVoxeta` varchar(20) DEFAULT NULL,
  PRIMARY KEY (`ID`)
) ENGINE=MyISAM DEFAULT CHARSET=utf8 COLLATE=utf8_general_ci
