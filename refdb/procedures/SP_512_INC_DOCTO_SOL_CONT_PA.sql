-- SP_512_INC_DOCTO_SOL_CONT_PA
-- Parameters: docto_transporte_id, solicit_embarque_container_id, usuario_internet_id
-- Returns: retorno, Msg_Ret, DOCTO_TRANSP_SOLICIT_CONTAINER_ID
-- Links a recipient's transport document to a container shipment request
-- (DOCTO_TRANSP_SOLICIT_CONTAINER), with the user and the date. A link that
-- already exists is kept as it is and its id answered: saving a registration
-- again adds no second row. Answers retorno 0 and the link's id.
-- Refuses with retorno 1, the message for the user and a null id: an unknown
-- (or null) document; an unknown (or null) request. The refusal is decided
-- before the insert and kept in RECUSA_PROCEDURE for the length of the call.
-- Always answers one row.
INSERT INTO RECUSA_PROCEDURE (NOME_PROCEDURE, RETORNO, MSG_RET)
SELECT 'SP_512_INC_DOCTO_SOL_CONT_PA', 1, v.MSG_RET
  FROM (SELECT CASE
                 WHEN NOT EXISTS (SELECT 1 FROM DOCTO_TRANSPORTE dt WHERE dt.DOCTO_TRANSPORTE_ID = :docto_transporte_id)
                   THEN 'Documento de transporte não cadastrado.'
                 WHEN NOT EXISTS (SELECT 1
                                    FROM SOLICIT_EMBARQUE_CONTAINER s
                                   WHERE s.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id)
                   THEN 'Solicitação de embarque não cadastrada.'
               END AS MSG_RET LIMIT 1) v
 WHERE v.MSG_RET IS NOT NULL;
INSERT INTO DOCTO_TRANSP_SOLICIT_CONTAINER (DOCTO_TRANSPORTE_ID, SOLICIT_EMBARQUE_CONTAINER_ID, USUARIO_INTERNET_ID, DATA_INCLUSAO)
SELECT :docto_transporte_id, :solicit_embarque_container_id, :usuario_internet_id, GETDATE()
  FROM (SELECT 1 AS UM) u
 WHERE NOT EXISTS (SELECT 1
                     FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                    WHERE l.DOCTO_TRANSPORTE_ID = :docto_transporte_id
                      AND l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id)
   AND NOT EXISTS (SELECT 1 FROM RECUSA_PROCEDURE r WHERE r.NOME_PROCEDURE = 'SP_512_INC_DOCTO_SOL_CONT_PA');
SELECT COALESCE(r.RETORNO, 0) AS retorno,
       r.MSG_RET              AS Msg_Ret,
       CASE
         WHEN r.RETORNO IS NULL
           THEN (SELECT MIN(l.DOCTO_TRANSP_SOLICIT_CONTAINER_ID)
                   FROM DOCTO_TRANSP_SOLICIT_CONTAINER l
                  WHERE l.DOCTO_TRANSPORTE_ID = :docto_transporte_id
                    AND l.SOLICIT_EMBARQUE_CONTAINER_ID = :solicit_embarque_container_id)
       END AS DOCTO_TRANSP_SOLICIT_CONTAINER_ID
  FROM (SELECT 1 AS UM) u
  LEFT JOIN RECUSA_PROCEDURE r ON r.NOME_PROCEDURE = 'SP_512_INC_DOCTO_SOL_CONT_PA';
DELETE FROM RECUSA_PROCEDURE WHERE NOME_PROCEDURE = 'SP_512_INC_DOCTO_SOL_CONT_PA';
