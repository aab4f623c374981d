-- SP_512_INC_PESSOA_END_PESSOA_NF_PA
-- Parameters: nome, indicativo_pf_pj, cpf_cnpj, inscricao_estadual, endereco, municipio_id, usuario_internet_id
-- Returns: retorno, msg_ret, PESSOA_ID, ENDERECO_PESSOA_ID, inscricao_estadual
-- Registers a new shipper or recipient with its address: one PESSOA and one
-- ENDERECO_PESSOA. The party is 'PF' (CPF in PF_CPF) when the type is exactly
-- 'PF', and 'PJ' (CNPJ in PJ_CGC) for any other type. The tax number is kept
-- as digits only (blanks, points, hyphens and slashes are dropped); the state
-- registration goes to PJ_INSCR_ESTADUAL for both types, trimmed.
-- Answers retorno 0 with the new party and address ids and the state
-- registration as stored.
-- Refuses with retorno 1, the message for the user and null ids: a missing
-- name or one over 40 characters; a CPF that is not 11 digits or a CNPJ that
-- is not 14; a state registration over 20 characters; a missing address or
-- one over 45 characters; an unknown or null municipality; a party of the
-- same type already registered with the same tax number and the same state
-- registration. State registrations are compared without blanks, points,
-- hyphens and slashes, in capitals, and 'ISENTO'/'ISENTA' counts as none:
-- the same tax number under another registration (another establishment, a
-- rural producer's other farm) is a registration of its own.
-- The refusal is decided before the inserts and kept in RECUSA_PROCEDURE for
-- the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_INC_PESSOA_END_PESSOA_NF_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN COALESCE(TRIM(:nome), '') = ''
                   THEN 'Informe o nome do Embarcador/Destinatário.'
                 WHEN LENGTH(TRIM(:nome)) > 40
                   THEN 'O nome do Embarcador/Destinatário deve ter no máximo 40 caracteres.'
                 WHEN e.TIPO = 'PF' AND (LENGTH(e.NUM) <> 11 OR e.NAO_DIGITOS <> '')
                   THEN 'O CPF informado deve ter 11 dígitos.'
                 WHEN e.TIPO = 'PJ' AND (LENGTH(e.NUM) <> 14 OR e.NAO_DIGITOS <> '')
                   THEN 'O CNPJ informado deve ter 14 dígitos.'
                 WHEN LENGTH(TRIM(:inscricao_estadual)) > 20
                   THEN 'A Inscrição Estadual deve ter no máximo 20 caracteres.'
                 WHEN COALESCE(TRIM(:endereco), '') = ''
                   THEN 'Informe o endereço do Embarcador/Destinatário.'
                 WHEN LENGTH(TRIM(:endereco)) > 45
                   THEN 'O endereço do Embarcador/Destinatário deve ter no máximo 45 caracteres.'
                 WHEN NOT EXISTS (SELECT 1 FROM MUNICIPIO m WHERE m.MUNICIPIO_ID = :municipio_id)
                   THEN 'Município não cadastrado.'
                 WHEN EXISTS (SELECT 1
                                FROM PESSOA p
                               WHERE p.INDICATIVO_PF_PJ = e.TIPO
                                 AND ((e.TIPO = 'PF' AND p.PF_CPF = e.NUM) OR (e.TIPO <> 'PF' AND p.PJ_CGC = e.NUM))
                                 AND CASE
                                       WHEN UPPER(REPLACE(REPLACE(REPLACE(REPLACE(COALESCE(p.PJ_INSCR_ESTADUAL, ''),
                                                                                  ' ', ''), '.', ''), '-', ''), '/', ''))
                                            IN ('ISENTO', 'ISENTA')
                                         THEN ''
                                       ELSE UPPER(REPLACE(REPLACE(REPLACE(REPLACE(COALESCE(p.PJ_INSCR_ESTADUAL, ''),
                                                                                  ' ', ''), '.', ''), '-', ''), '/', ''))
                                     END = e.IE)
                   THEN 'Embarcador/Destinatário já cadastrado com este CPF/CNPJ e esta Inscrição Estadual.'
               END AS MSG_RET
          FROM (SELECT d.TIPO,
                       d.NUM,
                       REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(d.NUM,
                         '0', ''), '1', ''), '2', ''), '3', ''), '4', ''), '5', ''), '6', ''), '7', ''), '8', ''), '9', '') AS NAO_DIGITOS,
                       CASE WHEN d.IE IN ('ISENTO', 'ISENTA') THEN '' ELSE d.IE END AS IE
                  FROM (SELECT CASE WHEN :indicativo_pf_pj = 'PF' THEN 'PF' ELSE 'PJ' END AS TIPO,
                               COALESCE(REPLACE(REPLACE(REPLACE(REPLACE(:cpf_cnpj, ' ', ''), '.', ''), '-', ''), '/', ''), '') AS NUM,
                               UPPER(REPLACE(REPLACE(REPLACE(REPLACE(COALESCE(:inscricao_estadual, ''),
                                                                     ' ', ''), '.', ''), '-', ''), '/', '')) AS IE) d) e LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
INSERT INTO PESSOA (NOME, INDICATIVO_PF_PJ, PF_CPF, PJ_CGC, PJ_INSCR_ESTADUAL, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT TRIM(:nome),
       e.TIPO,
       CASE WHEN e.TIPO = 'PF' THEN e.NUM END,
       CASE WHEN e.TIPO = 'PJ' THEN e.NUM END,
       NULLIF(TRIM(:inscricao_estadual), ''),
       :usuario_internet_id,
       GETDATE()
  FROM (SELECT CASE WHEN :indicativo_pf_pj = 'PF' THEN 'PF' ELSE 'PJ' END AS TIPO,
               REPLACE(REPLACE(REPLACE(REPLACE(:cpf_cnpj, ' ', ''), '.', ''), '-', ''), '/', '') AS NUM) e
 WHERE NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_INC_PESSOA_END_PESSOA_NF_PA');
INSERT INTO ENDERECO_PESSOA (PESSOA_ID, ENDERECO, MUNICIPIO_ID, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT n.PESSOA_ID, TRIM(:endereco), :municipio_id, :usuario_internet_id, GETDATE()
  FROM (SELECT MAX(p.PESSOA_ID) AS PESSOA_ID
          FROM PESSOA p
         WHERE p.INDICATIVO_PF_PJ = CASE WHEN :indicativo_pf_pj = 'PF' THEN 'PF' ELSE 'PJ' END
           AND ((:indicativo_pf_pj = 'PF'
                 AND p.PF_CPF = REPLACE(REPLACE(REPLACE(REPLACE(:cpf_cnpj, ' ', ''), '.', ''), '-', ''), '/', ''))
             OR (COALESCE(:indicativo_pf_pj, '') <> 'PF'
                 AND p.PJ_CGC = REPLACE(REPLACE(REPLACE(REPLACE(:cpf_cnpj, ' ', ''), '.', ''), '-', ''), '/', '')))
           AND p.PJ_INSCR_ESTADUAL IS NOT DISTINCT FROM NULLIF(TRIM(:inscricao_estadual), '')) n
 WHERE n.PESSOA_ID IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_INC_PESSOA_END_PESSOA_NF_PA');
SELECT COALESCE(r.RETORNO, 0)  AS retorno,
       r.MSG_RET               AS msg_ret,
       n.PESSOA_ID             AS PESSOA_ID,
       (SELECT MAX(ep.ENDERECO_PESSOA_ID)
          FROM ENDERECO_PESSOA ep
         WHERE ep.PESSOA_ID = n.PESSOA_ID) AS ENDERECO_PESSOA_ID,
       (SELECT p.PJ_INSCR_ESTADUAL
          FROM PESSOA p
         WHERE p.PESSOA_ID = n.PESSOA_ID) AS inscricao_estadual
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_INC_PESSOA_END_PESSOA_NF_PA'
  LEFT JOIN (SELECT MAX(p2.PESSOA_ID) AS PESSOA_ID
               FROM PESSOA p2
              WHERE p2.INDICATIVO_PF_PJ = CASE WHEN :indicativo_pf_pj = 'PF' THEN 'PF' ELSE 'PJ' END
                AND ((:indicativo_pf_pj = 'PF'
                      AND p2.PF_CPF = REPLACE(REPLACE(REPLACE(REPLACE(:cpf_cnpj, ' ', ''), '.', ''), '-', ''), '/', ''))
                  OR (COALESCE(:indicativo_pf_pj, '') <> 'PF'
                      AND p2.PJ_CGC = REPLACE(REPLACE(REPLACE(REPLACE(:cpf_cnpj, ' ', ''), '.', ''), '-', ''), '/', '')))
                AND p2.PJ_INSCR_ESTADUAL IS NOT DISTINCT FROM NULLIF(TRIM(:inscricao_estadual), '')) n
         ON r.RECUSA_PROCEDURE_ID IS NULL;
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_INC_PESSOA_END_PESSOA_NF_PA';
