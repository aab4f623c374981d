-- SP_512_GRA_CONTAINER4
-- Parameters: tab_tipo_container_id, num_container, tara, usuario_internet_id
-- Returns: retorno, Msg_Ret, CONTAINER_ID
-- Saves the container of a shipment request by its number: finds the
-- container whose number, trimmed and in capitals, is the one given, or
-- inserts it (number stored trimmed in capitals, with type, tare, user and
-- date). For a container found, a type given and a tare given replace the
-- stored ones, with the user and the date of the change - a null type or tare
-- keeps the stored value, and with neither the row is not touched.
-- Answers retorno 0 and the id of the container found or inserted.
-- Refuses with retorno 1, the message for the user and a null id: a missing
-- number; a number over 20 characters; an unknown container type (when one is
-- given). The refusal is decided before the writes and kept in
-- RECUSA_PROCEDURE for the length of the call. Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_GRA_CONTAINER4', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN COALESCE(TRIM(:num_container), '') = ''
                   THEN 'Informe o número do container.'
                 WHEN LENGTH(TRIM(:num_container)) > 20
                   THEN 'O número do container deve ter no máximo 20 caracteres.'
                 WHEN :tab_tipo_container_id IS NOT NULL
                      AND NOT EXISTS (SELECT 1
                                        FROM TAB_TIPO_CONTAINER t
                                       WHERE t.TAB_TIPO_CONTAINER_ID = :tab_tipo_container_id)
                   THEN 'Tipo de container não cadastrado.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
UPDATE CONTAINER
   SET TAB_TIPO_CONTAINER_ID = COALESCE(:tab_tipo_container_id, TAB_TIPO_CONTAINER_ID),
       TARA                  = COALESCE(:tara, TARA),
       USUARIO_INTERNET_ID   = :usuario_internet_id,
       DATA_ALTERACAO        = GETDATE()
 WHERE UPPER(TRIM(NUM_CONTAINER)) = UPPER(TRIM(:num_container))
   AND (:tab_tipo_container_id IS NOT NULL OR :tara IS NOT NULL)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_GRA_CONTAINER4');
INSERT INTO CONTAINER (NUM_CONTAINER, TAB_TIPO_CONTAINER_ID, TARA, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT UPPER(TRIM(:num_container)), :tab_tipo_container_id, :tara, :usuario_internet_id, GETDATE()
  FROM (SELECT 1 AS UM) u
 WHERE NOT EXISTS (SELECT 1 FROM CONTAINER c WHERE UPPER(TRIM(c.NUM_CONTAINER)) = UPPER(TRIM(:num_container)))
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_GRA_CONTAINER4');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT MIN(c.CONTAINER_ID)
                   FROM CONTAINER c
                  WHERE UPPER(TRIM(c.NUM_CONTAINER)) = UPPER(TRIM(:num_container)))
       END AS CONTAINER_ID
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_GRA_CONTAINER4';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_GRA_CONTAINER4';
